/*
 * Keeps an exception from leaving Qt's event delivery. notify catches it and hands it to the
 * reporter, which writes the trace to standard error at once and queues an error box for a later
 * turn of the event loop.
 */
#include "vgr_app/workspace/vugra_application.hpp"

#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "vgr_app/documents/interrupted.hpp"
#include "vgr_app/workspace/message_boxes.hpp"

namespace vgr_app {

VugraApplication::VugraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VugraApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const Interrupted&) {
    // An interruption gets no report; the event just counts as not handled.
    return false;
  } catch (...) {
    _report_escaped_failure(std::current_exception());
    return false;
  }
}

void VugraApplication::_report_escaped_failure(const std::exception_ptr& failure) {
  const FailureText text = failure_text(failure, "Handling a window event", "");
  std::fprintf(stderr, "Vugra 3D: unhandled failure in an event handler:\n%s\n", text.trace.toUtf8().constData());
  std::fflush(stderr);
  // One box at a time, shown outside the failed handler (which may have been
  // a paint or a resize).
  if (reporting_) return;
  // Stays set until show_message returns, so failures raised meanwhile reach standard error only.
  reporting_ = true;
  QTimer::singleShot(0, this, [this, text] {
    show_message(QMessageBox::Critical, activeWindow(), "Vugra 3D error", text.message, text.trace);
    reporting_ = false;
  });
}

}  // namespace vgr_app
