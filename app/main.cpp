// Vugra 3D desktop entry point.
#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "vgr_app/workspace/startup.hpp"

namespace vgr_app {
namespace {

// The engine tool next to this program (installed) or in the build tree.
std::string engine_tool_command() {
  std::error_code error;
  const auto directory = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  if (!error) {
    for (const auto& candidate : {directory / "vugra3d-engine", directory / ".." / "tools" / "vugra3d-engine"}) {
      if (std::filesystem::is_regular_file(candidate, error)) {
        return std::filesystem::weakly_canonical(candidate, error).string();
      }
    }
  }
  return "vugra3d-engine";
}

// A leading tilde becomes the home directory; the result is absolute with
// symbolic links resolved.
std::string absolute_file_argument(const std::string& path) {
  QString text = QString::fromStdString(path);
  if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/"))) text.replace(0, 1, QDir::homePath());
  const QFileInfo info(text);
  const QString resolved = info.canonicalFilePath();
  return (resolved.isEmpty() ? info.absoluteFilePath() : resolved).toStdString();
}

// Runs the desktop application on the parsed command line.
int run_desktop(const CommandLine& options) {
  if (options.check) return _check_installation();
  const auto missing = _missing_dependencies();
  if (!missing.empty()) return _show_dependency_error(missing);
  _apply_thread_default();
  // The workspace window is not part of this program yet: say so and name
  // the tool that reads the file instead of opening an empty application.
  std::cerr << "vugra3d: the desktop window is not available yet.\n"
            << "To read an LQX file, use the engine tool: " << engine_tool_command() << " info "
            << (options.file ? "\"" + absolute_file_argument(*options.file) + "\"" : std::string("FILE...")) << "\n";
  return 1;
}

}  // namespace
}  // namespace vgr_app

int main(int argc, char** argv) {
  const auto parsed = vgr_app::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    (parsed.exit_status == 0 ? std::cout : std::cerr) << parsed.text;
    return parsed.exit_status;
  }
  return vgr_app::run_desktop(*parsed.options);
}
