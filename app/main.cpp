// Vugra 3D desktop entry point.
#include <iostream>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "vgr_app/workspace/application_start.hpp"
#include "vgr_app/workspace/startup.hpp"

namespace vgr_app {
namespace {

// Runs the desktop application on the parsed command line.
int run_desktop(const CommandLine& options) {
  if (options.check) return _check_installation();
  const auto missing = _missing_dependencies();
  if (!missing.empty()) return _show_dependency_error(missing);
  _apply_thread_default();
  return run_application(options.file);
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
