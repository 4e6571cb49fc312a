// Keeping results consistent with the geometry they were built on: the
// numbering and cancelling of safe-thickness requests.
#include "vgr_app/workspace/main_window.hpp"

namespace vgr_app {

void MainWindow::_cancel_thickness_limit_request() {
  // A higher number makes every report of the running job stale.
  ++_thickness_limit_request_id;
  _thickness_limit_pending = false;
  if (QThread* thread = _thickness_limit_job.thread(); thread != nullptr && thread->isRunning()) {
    thread->requestInterruption();
  }
}

}  // namespace vgr_app
