// The formula worker's contract: its events in order, failures with their
// details, and a stop request through the thread's interruption flag that
// ends the job with nothing but `completed`.
#include "vgr_app/formula/fourier_formula_worker.hpp"

#include <gtest/gtest.h>

#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "tests/vgr_app/formula/nodal_surface_fixture.hpp"

namespace vgr_app {
namespace {

// Collects what a worker emits. The connected lambdas hold a pointer to this object, so it must
// neither move nor be destroyed while the worker can still emit.
struct Recorder {
  std::vector<std::string> events;
  std::vector<int> progress;
  FormulaModelPtr model;
  QString message, trace;

  // The connections name no receiver, so each lambda runs directly in the thread that emits,
  // without needing an event loop.
  void attach(FourierFormulaWorker* worker) {
    QObject::connect(worker, &FourierFormulaWorker::progress, [this](int value) {
      // A run of progress signals counts as one event, which keeps the expected order short; the
      // single values go to their own list.
      if (events.empty() || events.back() != "progress") events.push_back("progress");
      progress.push_back(value);
    });
    QObject::connect(worker, &FourierFormulaWorker::fitted, [this](const FormulaModelPtr& fitted) {
      events.push_back("fitted");
      model = fitted;
    });
    QObject::connect(worker, &FourierFormulaWorker::failed, [this](const QString& text, const QString& details) {
      events.push_back("failed");
      message = text;
      trace = details;
    });
    QObject::connect(worker, &FourierFormulaWorker::completed, [this] { events.push_back("completed"); });
  }
};

const vgr_v2::CellMatrix CELL = vgr_v2::CellMatrix::Identity() * 10.0;
// Two cells long on the first axis and one on the others, so mixed-up axes would show in the
// model.
const vgr_v2::Point LOWER(-0.5, -0.5, -0.5), UPPER(1.5, 0.5, 0.5);

TEST(FourierFormulaWorkerTest, FitsItsOwnCopyOfTheInputs) {
  vgr_v2::TriangleMesh mesh = testing::nodal_gyroid_mesh(5, CELL);
  FourierFormulaWorker worker(mesh, CELL, {"compact", true}, {0.25, 0.0, -0.125}, LOWER, UPPER, "file.lqx", "gyroid");
  mesh = vgr_v2::TriangleMesh();  // the caller's mesh may change at once
  Recorder recorded;
  recorded.attach(&worker);
  // Runs in the test's own thread, so all signals have been handled by the time it returns.
  worker.run();
  EXPECT_EQ(recorded.events, (std::vector<std::string>{"progress", "fitted", "completed"}));
  EXPECT_EQ(recorded.progress, (std::vector<int>{5, 18, 38, 72, 100}));
  ASSERT_NE(recorded.model, nullptr);
  EXPECT_EQ(recorded.model->quality, "compact");
  EXPECT_EQ(recorded.model->coefficient_count, 125);
  EXPECT_EQ(recorded.model->fractional_offset, vgr_v2::Point(0.25, 0.0, -0.125));
  EXPECT_EQ(recorded.model->fractional_upper, UPPER);
  EXPECT_EQ(recorded.model->source_name, "file.lqx");
  EXPECT_EQ(recorded.model->surface_name, "gyroid");
}

TEST(FourierFormulaWorkerTest, FailureCarriesTheMessageAndWhereItHappened) {
  vgr_v2::TriangleMesh tiny;
  // One vertex short of what a fit needs, so the fit refuses the mesh before any progress is
  // reported.
  tiny.vertices = vgr_v2::Points::Zero(3, 3);
  tiny.faces = vgr_v2::Indices::Zero(1, 3);
  FourierFormulaWorker worker(tiny, CELL, {}, {0, 0, 0}, LOWER, UPPER, "file.lqx", "tiny");
  Recorder recorded;
  recorded.attach(&worker);
  worker.run();
  // The worker turns the exception into a signal, and completed still follows, so a listener can
  // clean up on that one signal however the job ends.
  EXPECT_EQ(recorded.events, (std::vector<std::string>{"failed", "completed"}));
  EXPECT_EQ(recorded.message, "The smoothed surface is too small for Fourier fitting.");
  const std::string trace = recorded.trace.toStdString();
  EXPECT_NE(trace.find("Job: Fitting the periodic Fourier formula of tiny"), std::string::npos) << trace;
  // The default settings name the balanced quality, and its key appears in the details.
  EXPECT_NE(trace.find("Step: fitting at the balanced quality"), std::string::npos) << trace;
  EXPECT_NE(trace.find("std::invalid_argument: The smoothed surface is too small"), std::string::npos) << trace;
}

TEST(FourierFormulaWorkerTest, InterruptionEndsWithCompletedOnly) {
  FourierFormulaWorker worker(testing::nodal_gyroid_mesh(5, CELL), CELL, {"compact", false}, {0, 0, 0}, LOWER, UPPER,
                              "file.lqx", "gyroid");
  Recorder recorded;
  recorded.attach(&worker);
  // The stop arrives while the fit runs, as from the main window.
  QObject::connect(&worker, &FourierFormulaWorker::progress, [](int) { QThread::currentThread()->requestInterruption(); });
  // A real second thread is needed because Qt ignores interruption requests on the main thread.
  std::unique_ptr<QThread> thread(QThread::create([&worker] { worker.run(); }));
  thread->start();
  // Waiting also joins the thread, so the recorder can be read below without a lock.
  ASSERT_TRUE(thread->wait(30000));
  EXPECT_EQ(recorded.events, (std::vector<std::string>{"progress", "completed"}));
  // The request made at 5 is seen at the first cancellation point, before 18 is reported.
  EXPECT_EQ(recorded.progress, std::vector<int>{5});
  EXPECT_EQ(recorded.model, nullptr);
}

}  // namespace
}  // namespace vgr_app
