/*
 * Starts the application: the surface format is set first, then come the application object, the
 * main window and the event loop. A given file is only queued for opening, so reading begins once
 * the loop runs.
 */
#include "vgr_app/workspace/application_start.hpp"

#include <QApplication>
#include <QDir>
#include <QSurfaceFormat>
#include <QTimer>

#include "vgr_app/app_info.hpp"
#include "vgr_app/workspace/file_paths.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/vugra_application.hpp"

namespace vgr_app {

QString absolute_file_argument(const QString& path) {
  QString text = path;
  // Only a tilde alone or before a slash is expanded; "~name/x" passes through unchanged.
  if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/"))) text.replace(0, 1, QDir::homePath());
  return resolved_path(text);
}

void _install_default_surface_format() {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setSamples(4);
  format.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(format);
}

void show_start_face(MainWindow& window, const std::optional<std::string>& file) {
  if (file) {
    window.show();
    const QString path = absolute_file_argument(QString::fromStdString(*file));
    // The path is captured by value because the lambda runs after this function returns. With the
    // window as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, &window, [&window, path] { window.open_path(path); });
  } else {
    window.show_file_selector();
  }
}

int run_application(const std::optional<std::string>& file) {
  _install_default_surface_format();
  // Qt receives the program name only, so its own switches are never read
  // from the user's arguments.
  static int argc = 1;
  // Qt keeps referring to argc and argv, hence static storage.
  static char name[] = "vugra3d";
  static char* argv[] = {name, nullptr};
  VugraApplication application(argc, argv);
  QCoreApplication::setApplicationName(APPLICATION_NAME);
  QCoreApplication::setOrganizationName(ORGANIZATION_NAME);

  MainWindow window;
  show_start_face(window, file);
  return application.exec();
}

}  // namespace vgr_app
