/*
 * Hosts the home page in a top-level window under a custom title bar, with resize strips along its
 * edges. The constructor sets the flags, stacks the bar above the page and creates the strips
 * last. State changes and resizes then keep the maximise button and the strips in step with the
 * window, while native messages go to native_window_event before QWidget's own handler.
 */
#include "vgr_app/chrome/file_selection_window.hpp"

#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>

#include "vgr_app/chrome/home_page.hpp"
#include "vgr_app/chrome/native_window.hpp"
#include "vgr_app/chrome/system_resize_handles.hpp"

namespace vgr_app {

FileSelectionWindow::FileSelectionWindow(HomePage* home_page, QWidget* parent)
    : QWidget(parent, Qt::Window), page(home_page) {
  Qt::WindowFlags flags = Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
#ifndef Q_OS_WIN
  // On Windows the native frame is removed by the message handling instead,
  // which keeps Aero Snap.
  flags |= Qt::FramelessWindowHint;
#endif
  setWindowFlags(flags);
#ifdef Q_OS_WIN
  // Asking for the id forces the native window into being now, with the flags set above.
  winId();
#endif
  setWindowTitle("Vugra 3D — Open LQX");
  setMinimumSize(500, 450);
  resize(760, 680);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  title_bar = new WindowTitleBar(this);
  title_bar->menu_bar->hide();
  layout->addWidget(title_bar);
  layout->addWidget(page, 1);

  // Qt's system resize needs visible edges on a frameless window.
  resize_handles = new SystemResizeHandles(this);
  resize_handles->refresh();
}

void FileSelectionWindow::toggle_maximized() { toggle_window_maximized(this); }

void FileSelectionWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    title_bar->update_maximize_button(isMaximized());
    resize_handles->refresh();
  }
}

void FileSelectionWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  resize_handles->refresh();
}

void FileSelectionWindow::closeEvent(QCloseEvent* event) {
  // Listeners hear of the close before it is accepted; nothing here refuses it.
  emit close_requested();
  event->accept();
}

bool FileSelectionWindow::nativeEvent(const QByteArray& event_type, void* message, qintptr* result) {
  // The test is for a present value, not a nonzero one: an answer of 0 still counts as handled.
  if (const std::optional<qintptr> handled = native_window_event(this, event_type, message)) {
    *result = *handled;
    return true;
  }
  return QWidget::nativeEvent(event_type, message, result);
}

}  // namespace vgr_app
