#pragma once
// Progress of a background job reaches the GUI thread in bursts (one queued
// signal per value). Only the latest value of a burst is shown: the first
// value schedules one call on the next turn of the event loop, later ones
// only replace the value it will show.
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace vgr_app {

class CoalescedProgress {
 public:
  // `show` gets the latest value, clamped to 0–100, unless reset() came first.
  void post(QObject* context, int value, std::function<void(int)> show) {
    const bool scheduled = pending_.has_value();
    pending_ = value;
    if (scheduled) return;
    QMetaObject::invokeMethod(
        context,
        [this, show = std::move(show)] {
          if (!pending_) return;
          const int latest = std::clamp(*pending_, 0, 100);
          pending_.reset();
          show(latest);
        },
        Qt::QueuedConnection);
  }
  // Drops a value not shown yet (the job ended or was superseded).
  void reset() { pending_.reset(); }

 private:
  std::optional<int> pending_;
};

}  // namespace vgr_app
