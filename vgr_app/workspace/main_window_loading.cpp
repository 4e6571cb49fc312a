// The main window's Open command and opening a path.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "vgr_app/chrome/file_selection_window.hpp"
#include "vgr_app/workspace/display_file_name.hpp"
#include "vgr_app/workspace/main_window.hpp"

namespace vgr_app {

void MainWindow::open_file() {
  if (_is_busy()) return;
  QString directory = settings.value("last_directory").toString();
  if (directory.isEmpty()) directory = DEFAULT_SOURCE_DIRECTORY;
  if (!QFileInfo(directory).isDir()) directory = QDir::homePath();
  QWidget* owner = file_selection_window->isVisible() ? static_cast<QWidget*>(file_selection_window) : this;
  const QString path =
      QFileDialog::getOpenFileName(owner, "Open LQX", directory, "LQX files (*.lqx);;All files (*)");
  if (!path.isEmpty()) open_path(path);
}

void MainWindow::open_path(const QString& path) {
  if (_is_busy()) {
    QMessageBox::information(this, "Vugra 3D", "Wait for the current smoothing operation to finish.");
    return;
  }
  if (!QFileInfo(path).isFile()) {
    QWidget* owner = file_selection_window->isVisible() ? static_cast<QWidget*>(file_selection_window) : this;
    QMessageBox::critical(owner, "Vugra 3D", "File not found:\n" + path);
    if (surface == nullptr) show_file_selector();
    return;
  }
  const QString absolute = QFileInfo(path).canonicalFilePath();
  source_path = absolute;
  setWindowTitle("Vugra 3D — " + display_file_name(absolute));
  settings.setValue("last_directory", QFileInfo(absolute).absolutePath());
  _show_workspace();
}

}  // namespace vgr_app
