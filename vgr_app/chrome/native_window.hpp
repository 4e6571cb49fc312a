#pragma once
// Native window messages of the frameless windows. On Windows the host
// forwards every message here: the whole window becomes client area and the
// border, caption and maximise button are answered as the system expects, so
// resizing, dragging, Aero Snap and Snap Layouts keep working. On other
// platforms nothing is handled and Qt's system move and resize are used.
#include <QByteArray>
#include <QtGlobal>
#include <optional>

class QWidget;

namespace vgr_app {

// The result to report for a native message, or nothing to let Qt handle it.
std::optional<qintptr> native_window_event(QWidget* window, const QByteArray& event_type, void* message);

// The hit code for a WM_NCHITTEST message of a window with a title bar, or
// nothing (also on every platform other than Windows).
std::optional<int> native_window_hit_test(QWidget* window, const QByteArray& event_type, void* message);

// Windows only: restores or maximises the window with the native show-window
// command and returns true; elsewhere returns false and does nothing.
bool native_show_window_toggle(QWidget* window);

}  // namespace vgr_app
