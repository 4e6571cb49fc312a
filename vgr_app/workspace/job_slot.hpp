#pragma once
// One kind of background job of the main window: a worker object on a
// thread of its own. Any QObject with a `run()` slot and a `completed()`
// signal (its last signal, always emitted) plugs in; the slot moves it to a
// new thread, wires the life cycle and disposes of both objects afterwards.
#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>

namespace vgr_app {

class JobSlot {
public:
  JobSlot() = default;
  JobSlot(const JobSlot&) = delete;
  JobSlot& operator=(const JobSlot&) = delete;

  QThread* thread() const { return thread_; }
  QObject* worker() const { return worker_; }
  template <class Worker>
  Worker* worker_as() const {
    return qobject_cast<Worker*>(worker_.data());
  }

  // A job exists from start() until its completion handler runs.
  bool exists() const { return thread_ != nullptr; }
  // Its thread has started and not yet finished.
  bool is_running() const { return thread_ != nullptr && thread_->isRunning(); }

  // Starts `worker` (created by the caller with copies of its inputs, no
  // parent) on a new thread owned by `owner`:
  // - `connect_signals(worker)` connects the worker's progress, result and
  //   failure signals (use `owner` as the context so they arrive queued on
  //   the GUI thread);
  // - the worker's `completed` quits the thread and deletes the worker later;
  // - the thread's `finished` deletes the thread later, empties this slot and
  //   then calls `on_completed` on the owner's thread;
  // - `before_start` runs after thread and worker are stored and before the
  //   thread starts (the window's busy state, progress and status text).
  template <class Worker>
  Worker* start(QObject* owner, Worker* worker, const std::function<void(Worker*)>& connect_signals,
                std::function<void()> on_completed, const std::function<void()>& before_start = {}) {
    auto* thread = new QThread(owner);
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, worker, &Worker::run);
    if (connect_signals) connect_signals(worker);
    // Direct: the thread ends even while the GUI thread waits for it.
    QObject::connect(worker, &Worker::completed, thread, &QThread::quit, Qt::DirectConnection);
    QObject::connect(worker, &Worker::completed, worker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, owner, [this, thread, on_completed = std::move(on_completed)] {
      if (thread_ == thread) clear();
      if (on_completed) on_completed();
    });
    thread_ = thread;
    worker_ = worker;
    if (before_start) before_start();
    thread->start();
    return worker;
  }

  // Asks the job's thread to stop (its cancellation callback reads the
  // interruption flag) and waits up to `milliseconds`; true when no thread
  // runs any more.
  bool interrupt_and_wait(int milliseconds);

  void clear();

private:
  QPointer<QThread> thread_;
  QPointer<QObject> worker_;
};

}  // namespace vgr_app
