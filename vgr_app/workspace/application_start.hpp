#pragma once
// The desktop start-up once the command line is parsed and the components
// are checked: process defaults, the application object, the main window
// and the first face.
#include <QString>
#include <optional>
#include <string>

namespace vgr_app {

// A leading tilde becomes the home directory; the result is absolute with
// symbolic links resolved (a path that does not exist is only made absolute).
QString absolute_file_argument(const QString& path);

// Sets the default OpenGL surface format (4 samples, 24-bit depth) for every
// render window; must run before the application object exists.
void _install_default_surface_format();

class MainWindow;

// With a file: shows the main window and opens the file on the first turn of
// the event loop, so the window is on screen before reading starts. Without:
// shows the file selection window.
void show_start_face(MainWindow& window, const std::optional<std::string>& file);

// Runs the application: creates the application object (program name only)
// with the organisation and application names, the main window, then shows
// the workspace and opens `file` on the first event-loop turn, or shows the
// file selection window. Returns the event loop's exit code.
int run_application(const std::optional<std::string>& file);

}  // namespace vgr_app
