/*
 * Decides whether the application can start and tells the user what to install when it cannot. A
 * table pairs the label of each component with its check; _missing_dependencies turns it into a
 * list that both the console check and the start-up refusal format with joined and
 * _install_command. The installation check goes one step further and runs the engine on a tiny
 * surface.
 */
#include "vgr_app/workspace/startup.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "vgr_app/workspace/data_directory.hpp"
#include "vgr_app/workspace/runtime_components.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_app {
namespace {

// Shared by the table and _show_dependency_error, which looks for this exact text to learn whether
// Qt itself is missing.
constexpr const char* QT_LABEL = "Qt 6 Widgets";

std::string joined(const std::vector<std::string>& labels) {
  std::string text;
  // The separator goes before every label but the first: "Eigen" and "VTK" give "Eigen, VTK", and
  // an empty list gives an empty string.
  for (const auto& label : labels) text += (text.empty() ? "" : ", ") + label;
  return text;
}

}  // namespace

const std::vector<RequiredModule> REQUIRED_MODULES{
    {"Eigen", _eigen_available},          {"nanoflann", _nanoflann_available},
    {"CGAL", _cgal_available},            {QT_LABEL, _qt_widgets_available},
    {"VTK", _vtk_available},              {"OpenCascade", _opencascade_available},
};

// Runs through the whole table without stopping at the first failure, so the user sees all missing
// components at once.
std::vector<std::string> _missing_dependencies(const std::vector<RequiredModule>& modules) {
  std::vector<std::string> missing;
  for (const auto& module : modules) {
    if (!module.available()) missing.push_back(module.label);
  }
  return missing;
}

std::filesystem::path _requirements_path() { return data_path(std::filesystem::path("scripts") / "install-deps.sh"); }

std::string _install_command() { return "bash \"" + _requirements_path().string() + "\""; }

void _load_engine() {
  // One triangle of a cubic cell: reading, cell matrix, triangulation and
  // topology all run.
  vgr_v2::Points triangle(3, 3);
  triangle << 0.1, 0.1, 0.1, 0.2, 0.1, 0.1, 0.1, 0.2, 0.1;
  const vgr_v2::TPS surface("check.lqx", "check", "", {10.0, 10.0, 10.0}, {90.0, 90.0, 90.0}, {triangle});
  // The ring of three points must give three facet rows. Any other count throws, which
  // _check_installation reports as a failed load.
  if (surface.facets.rows() != 3) throw std::runtime_error("the engine triangulated a ring incorrectly");
}

// The engine is tried only when no component is missing. Both kinds of failure return 1 and
// success returns 0.
int _check_installation(std::ostream& out, const std::vector<RequiredModule>& modules,
                        const std::function<void()>& load_engine) {
  const auto missing = _missing_dependencies(modules);
  if (!missing.empty()) {
    out << "Missing components: " << joined(missing) << "\n";
    out << "Install them with: " << _install_command() << "\n";
    return 1;
  }
  try {
    load_engine();
  } catch (const std::exception& error) {
    out << "Could not load vgr_v2: " << error.what() << "\n";
    out << "vgr_v2 must be located next to the vgr_desktop directory.\n";
    return 1;
  }
  out << "Vugra 3D: all required components are available.\n";
  return 0;
}

std::string _dependency_error_message(const std::vector<std::string>& missing) {
  return "Missing components: " + joined(missing) + "\n\nRun:\n" + _install_command();
}

bool _can_show_windows() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
  return true;
#else
  // A variable that is set but empty counts as well, since only its presence is tested.
  return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
         qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
#endif
}

int _show_dependency_error(const std::vector<std::string>& missing) {
  const std::string message = _dependency_error_message(missing);
  std::cout << message << std::endl;
  if (std::find(missing.begin(), missing.end(), QT_LABEL) == missing.end() && _can_show_windows()) {
    // Qt receives the program name only, never the user's arguments.
    static int argc = 1;
    // QApplication keeps references to argc and argv, so they are static and outlive it.
    static char name[] = "vugra3d";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> created;
    if (!QCoreApplication::instance()) created = std::make_unique<QApplication>(argc, argv);
    // A console-only application object that already exists cannot show widgets.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QMessageBox::critical(nullptr, QStringLiteral("Vugra 3D"), QString::fromStdString(message));
      QCoreApplication::quit();
    }
  }
  return 1;
}

// Has to run before the OpenMP runtime starts, because the variable is read at that point and
// later changes have no effect.
void _apply_thread_default() {
  // A value set by the user (even an empty one) wins.
  if (!qEnvironmentVariableIsSet("OMP_NUM_THREADS")) qputenv("OMP_NUM_THREADS", "1");
}

}  // namespace vgr_app
