/*
 * Stops and empties a job slot; the wait blocks the caller, and a timeout returns false with the
 * thread still running.
 */
#include "vgr_app/workspace/job_slot.hpp"

#include <QDeadlineTimer>

namespace vgr_app {

bool JobSlot::interrupt_and_wait(int milliseconds) {
  if (thread_ == nullptr || !thread_->isRunning()) return true;
  thread_->requestInterruption();
  return thread_->wait(QDeadlineTimer(milliseconds));
}

void JobSlot::clear() {
  thread_ = nullptr;
  worker_ = nullptr;
}

}  // namespace vgr_app
