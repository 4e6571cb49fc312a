// The background job mechanism: a worker on its own thread, results on the
// GUI thread, both objects disposed of after `completed`.
#include "vgr_app/workspace/job_slot.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <atomic>

namespace vgr_app {
namespace {

// Runs a background job from start to disposal with two small workers, one that emits its results
// and ends by itself and one that ends only when interrupted. Each test hands `JobSlot::start` an
// owner, a worker, a hook that connects the worker's signals, and a completion handler. It then
// spins the event loop with `qWaitFor`, because signals queued from the worker's thread are
// delivered only while that loop turns. Both workers emit `completed` on every way out of `run`,
// failure included, since the tests wait for the completion handler to learn that a job is over.
class SquareWorker : public QObject {
  Q_OBJECT

public:
  explicit SquareWorker(int value) : value_(value) {}

public slots:
  void run() {
    emit progress(50);
    if (value_ < 0) {
      emit failed("Negative input", "SquareWorker.run");
    } else {
      worker_thread = QThread::currentThread();
      emit squared(value_ * value_);
    }
    emit completed();
  }

signals:
  void progress(int percent);
  void squared(int value);
  void failed(const QString& message, const QString& details);
  void completed();

public:
  QThread* worker_thread = nullptr;

private:
  int value_;
};

// Runs until its thread is asked to stop.
class WaitingWorker : public QObject {
  Q_OBJECT

public slots:
  void run() {
    while (!QThread::currentThread()->isInterruptionRequested()) QThread::msleep(5);
    emit completed();
  }

signals:
  void completed();
};

TEST(JobSlot, RunsOnItsOwnThreadAndDisposesOfThreadAndWorker) {
  QObject owner;
  JobSlot slot;
  std::vector<int> progress;
  int result = 0;
  QThread* result_thread = nullptr;
  bool completed = false;
  bool busy_at_start = false;

  // `QPointer` turns null when its object is destroyed, which is how the last check sees the
  // deferred deletion.
  QPointer<SquareWorker> worker = slot.start<SquareWorker>(
      &owner, new SquareWorker(7),
      [&](SquareWorker* w) {
        // With `owner` as context object the lambda is queued to the thread that `owner` lives in.
        // Without it the lambda would run on the worker's thread and race with the test's locals.
        QObject::connect(w, &SquareWorker::progress, &owner, [&](int p) { progress.push_back(p); });
        QObject::connect(w, &SquareWorker::squared, &owner, [&](int v) {
          result = v;
          result_thread = QThread::currentThread();
        });
      },
      [&] {
        completed = true;
        EXPECT_FALSE(slot.exists());  // cleared before the handler runs
      },
      [&] { busy_at_start = slot.exists(); });
  // Fetched before the event loop turns, because the slot is emptied once the job completes.
  QPointer<QThread> thread = slot.thread();
  EXPECT_TRUE(busy_at_start);
  ASSERT_TRUE(thread);
  EXPECT_NE(thread.data(), QThread::currentThread());

  ASSERT_TRUE(QTest::qWaitFor([&] { return completed; }, 5000));
  EXPECT_EQ(result, 49);
  EXPECT_EQ(result_thread, QThread::currentThread());  // results arrive on the GUI thread
  EXPECT_EQ(progress, std::vector<int>{50});
  EXPECT_FALSE(slot.exists());
  EXPECT_FALSE(slot.is_running());
  // Deferred deletion of both objects.
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker.isNull() && thread.isNull(); }, 5000));
}

TEST(JobSlot, FailureStillCompletesAndInterruptionStopsAWaitingJob) {
  QObject owner;
  JobSlot failing;
  QString message;
  bool completed = false;
  // A value of -1 takes the branch that emits `failed`, and `completed` still follows it.
  failing.start<SquareWorker>(
      &owner, new SquareWorker(-1),
      [&](SquareWorker* w) {
        QObject::connect(w, &SquareWorker::failed, &owner, [&](const QString& m, const QString&) { message = m; });
      },
      [&] { completed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return completed; }, 5000));
  EXPECT_EQ(message, "Negative input");

  JobSlot waiting;
  bool waiting_completed = false;
  waiting.start<WaitingWorker>(&owner, new WaitingWorker, {}, [&] { waiting_completed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.is_running(); }, 5000));
  // Twenty milliseconds span several of the worker's 5 ms polls, enough to notice a job that ends
  // without being asked.
  QTest::qWait(20);
  EXPECT_TRUE(waiting.is_running());
  EXPECT_TRUE(waiting.interrupt_and_wait(5000));
  EXPECT_FALSE(waiting.is_running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return waiting_completed; }, 5000));
  EXPECT_FALSE(waiting.exists());
}

}  // namespace
}  // namespace vgr_app

#include "job_slot_gui_test.moc"
