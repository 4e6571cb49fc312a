/*
 * Shows modal message boxes and runs work so that a thrown exception ends as a callback with
 * message and trace text.
 */
#include "vgr_app/workspace/message_boxes.hpp"

#include "vgr_app/documents/failure_trace.hpp"
#include "vgr_app/documents/interrupted.hpp"

namespace vgr_app {

void show_message(QMessageBox::Icon icon, QWidget* owner, const QString& title, const QString& text,
                  const QString& details) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
  if (!details.isEmpty()) box.setDetailedText(details);
  // exec() blocks the caller but runs its own event loop, so other slots can run while the box is
  // open.
  box.exec();
}

FailureText failure_text(const std::exception_ptr& failure, const std::string& job, const std::string& step) {
  return {QString::fromStdString(failure_message(failure)),
          QString::fromStdString(format_failure_trace(failure, job, step))};
}

bool run_guarded(const std::string& job, const std::function<void()>& work,
                 const std::function<void(const QString& message, const QString& trace)>& on_failure) {
  try {
    work();
    return true;
  } catch (const Interrupted&) {
    // Must stand before the catch-all, which would otherwise report a requested stop as a failure.
    return false;
  } catch (...) {
    const FailureText text = failure_text(std::current_exception(), job, "");
    // The report itself must not throw back into Qt either.
    try {
      on_failure(text.message, text.trace);
    } catch (...) {
    }
    return false;
  }
}

}  // namespace vgr_app
