#pragma once
// The start-up checks of the desktop application: the required run-time
// components, the installation check, and the refusal to start without them.
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace vgr_app {

struct RequiredModule {
  std::string label;                // reported to the user
  std::function<bool()> available;  // false: absent or cannot be loaded
};

// The required components in the order of checking and reporting.
extern const std::vector<RequiredModule> REQUIRED_MODULES;

// Labels of the components that cannot be loaded, in table order.
std::vector<std::string> _missing_dependencies(const std::vector<RequiredModule>& modules = REQUIRED_MODULES);

// The script that installs every required component, in the data directory.
std::filesystem::path _requirements_path();
// bash "<requirements path>".
std::string _install_command();

// Uses the surface engine once: builds a small surface with its cell,
// triangulation and topology. Throws what the engine throws.
void _load_engine();

// The --check mode: console output only; returns the exit status.
int _check_installation(std::ostream& out = std::cout, const std::vector<RequiredModule>& modules = REQUIRED_MODULES,
                        const std::function<void()>& load_engine = _load_engine);

// Whether a window can be shown: without a display server Qt cannot create
// its application object and aborts, so the refusal stays on the console.
bool _can_show_windows();

// "Missing components: ...", then the install command.
std::string _dependency_error_message(const std::vector<std::string>& missing);
// The start-up refusal: the message on standard output and, when Qt can be
// loaded, in a critical message box. Returns 1.
int _show_dependency_error(const std::vector<std::string>& missing);

// OMP_NUM_THREADS = "1" unless the user has set it.
void _apply_thread_default();

}  // namespace vgr_app
