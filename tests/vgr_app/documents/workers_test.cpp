// The reading workers run on the calling thread here: the order and payloads
// of their events, failures with their details, and the worker contract
// (one `completed`, always last; interruption is silent).
#include "vgr_app/documents/workers.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vgr_app/documents/failure_trace.hpp"
#include "vgr_v2/errors.hpp"
#include "vgr_v2/parser.hpp"

namespace vgr_app {
namespace {

const std::string SAMPLES = VGR_SAMPLES_DIR;

// Every signal of a pipeline or selection worker, in order.
struct Recorder {
  // Order of the events, with consecutive progress reports folded into one; the single values go
  // to `progress`.
  std::vector<std::string> events;
  std::vector<int> progress;
  SurfaceDocumentPtr document;
  MeshPtr source_mesh;
  SurfacePtr smoothed;
  int surface_count = 0;
  QString message;
  QString trace;

  // Serves both the pipeline and the selection worker through the signals they share. The lambdas
  // keep `this`, so the recorder must neither move nor end while the worker can still emit.
  template <class Worker>
  void attach(Worker* worker) {
    QObject::connect(worker, &Worker::progress, [this](int value) {
      // Folding keeps the expected order independent of how often a job reports: progress 10,
      // progress 20, smoothed is stored as "progress", "smoothed".
      if (events.empty() || events.back() != "progress") events.push_back("progress");
      progress.push_back(value);
    });
    QObject::connect(worker, &Worker::smoothed, [this](const SurfacePtr& surface, double) {
      events.push_back("smoothed");
      smoothed = surface;
    });
    QObject::connect(worker, &Worker::failed, [this](const QString& text, const QString& details) {
      events.push_back("failed");
      message = text;
      trace = details;
    });
    QObject::connect(worker, &Worker::completed, [this] { events.push_back("completed"); });
  }

  // Kept apart from attach() because the selection worker is recorded without a `parsed` event.
  void attach_parsed(SurfacePipelineWorker* worker) {
    QObject::connect(worker, &SurfacePipelineWorker::parsed,
                     [this](const SurfaceDocumentPtr& parsed, const MeshPtr& mesh, double, double, int count) {
                       events.push_back("parsed");
                       document = parsed;
                       source_mesh = mesh;
                       surface_count = count;
                     });
  }
};

// Parses the file directly to learn the engine's own wording, so the tests need no copy of it. A
// file that parses gives an empty string, which the caller treats as a failed precondition.
std::string engine_message(const std::string& path) {
  try {
    vgr_v2::Parser parser(path);
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

TEST(SurfacePipelineWorkerTest, ReadsAllStructuresAndSmoothsOnlyTheFirst) {
  SurfacePipelineWorker worker(QString::fromStdString(SAMPLES + "/two_structures.lqx"));
  Recorder recorded;
  recorded.attach(&worker);
  recorded.attach_parsed(&worker);
  worker.run();

  // `parsed` comes ahead of the first progress report, so a receiver has the document and its
  // preview before smoothing begins.
  EXPECT_EQ(recorded.events, (std::vector<std::string>{"parsed", "progress", "smoothed", "completed"}));
  ASSERT_NE(recorded.document, nullptr);
  EXPECT_EQ(recorded.surface_count, 2);
  EXPECT_EQ(recorded.document->size(), 2);
  // The payloads are the document's own entry, not copies.
  EXPECT_EQ(recorded.source_mesh.get(), &recorded.document->entry(0).source_mesh);
  EXPECT_EQ(recorded.smoothed.get(), &recorded.document->entry(0).surface);
  EXPECT_TRUE(recorded.document->entry(0).is_smoothed());
  EXPECT_TRUE(recorded.document->entry(0).smoothing_seconds.has_value());
  EXPECT_FALSE(recorded.document->entry(1).is_smoothed());
  EXPECT_FALSE(recorded.document->entry(1).smoothing_seconds.has_value());
  // Every structure comes prepared for display (normals and fractional
  // vertices), the smoothed one also with its smoothed mesh's.
  for (const SurfaceEntry& entry : recorded.document->entries()) {
    ASSERT_NE(entry.source_normals, nullptr);
    ASSERT_NE(entry.source_fractional, nullptr);
    EXPECT_EQ(entry.source_normals->rows(), entry.source_mesh.vertex_count());
    // Vertices are rows and so are the cell vectors, hence the inverse on the right. In a cubic
    // cell of edge 10 the point (5, 0, 0) becomes (0.5, 0, 0).
    EXPECT_TRUE(entry.source_fractional->isApprox(entry.source_mesh.vertices * entry.surface.ocs.inverse()));
  }
  ASSERT_NE(recorded.document->entry(0).smoothed_normals, nullptr);
  EXPECT_EQ(recorded.document->entry(0).smoothed_normals->rows(),
            recorded.document->entry(0).surface.s_mesh->vertex_count());
  // Still null, because the pipeline leaves the second structure unsmoothed; the selection job
  // below fills in its smoothed data.
  EXPECT_EQ(recorded.document->entry(1).smoothed_normals, nullptr);
  for (const int value : recorded.progress) {
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 100);
  }

  // One more structure, smoothed in place in the same document.
  SurfaceSelectionWorker selection(recorded.document, 1);
  Recorder selected;
  selected.attach(&selection);
  // Works on the document the pipeline produced, so the checks below read the change through
  // `recorded.document`, and no second `parsed` is expected.
  selection.run();
  EXPECT_EQ(selected.events, (std::vector<std::string>{"progress", "smoothed", "completed"}));
  EXPECT_EQ(selected.smoothed.get(), &recorded.document->entry(1).surface);
  EXPECT_TRUE(recorded.document->entry(1).is_smoothed());
  EXPECT_TRUE(recorded.document->entry(1).smoothing_seconds.has_value());
  EXPECT_NE(recorded.document->entry(1).smoothed_fractional, nullptr);
}

TEST(SurfacePipelineWorkerTest, ReadingFailuresComeBeforeParsedWithTheEngineMessage) {
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  const std::string base = directory.path().toStdString();
  const std::string malformed = base + "/malformed.lqx";
  // The temporary stream is destroyed at the end of the statement, which writes and closes the
  // file before it is read. The cell has two lengths where three are needed.
  std::ofstream(malformed) << "bad: broken 3D surface\n10 10\n90 90 90\n";
  // The second structure's cell is impossible: nothing of the file is shown.
  const std::string late = base + "/late_cell.lqx";
  {
    // A complete valid sample followed by a second header with an angle of 190 degrees. The
    // enclosing block closes both streams before the worker opens the result.
    std::ifstream sample(SAMPLES + "/petrie_coxeter.lqx");
    std::ofstream out(late);
    out << sample.rdbuf() << "second: again 3D surface\n10 10 10\n90 90 190\n";
  }
  // Just a path; no file is created there, so opening it fails.
  const std::string missing = base + "/missing.lqx";

  const struct {
    std::string path;
    std::string type;
  } cases[] = {
      {malformed, "vgr_v2::LQXParseError"},
      {late, "vgr_v2::LQXParseError"},
      {missing, "vgr_v2::FileNotFoundError"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.path);
    SurfacePipelineWorker worker(QString::fromStdString(entry.path));
    Recorder recorded;
    recorded.attach(&worker);
    recorded.attach_parsed(&worker);
    worker.run();
    // No `parsed` in any of the cases, not even for the file whose first structure is valid:
    // reading has to succeed as a whole before a document is handed out.
    EXPECT_EQ(recorded.events, (std::vector<std::string>{"failed", "completed"}));
    // Guards the comparisons below: if the engine accepted the file, the expected text would be
    // empty, and finding it in a trace would prove little.
    const std::string expected = engine_message(entry.path);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(recorded.message.toStdString(), expected);
    const std::string trace = recorded.trace.toStdString();
    // The trace names the job with its path, the step it had reached, and the exception type with
    // its message; the three parts are looked up separately.
    EXPECT_NE(trace.find("Job: Reading and smoothing " + entry.path), std::string::npos) << trace;
    EXPECT_NE(trace.find("Step: reading the LQX file"), std::string::npos) << trace;
    EXPECT_NE(trace.find(entry.type + ": " + expected), std::string::npos) << trace;
  }
}

// Closing a file during smoothing asks the job's thread to stop: the
// smoothing ends at its next check, the entry stays unsmoothed, and the job
// reports nothing but `completed`.
TEST(SurfacePipelineWorkerTest, AStopRequestedDuringSmoothingEndsItSilently) {
  // Owned by the test and without a parent, so it can move to the thread and be deleted after the
  // thread has ended.
  auto* worker = new SurfacePipelineWorker(QString::fromStdString(SAMPLES + "/large_gyroid.lqx"));
  Recorder recorded;
  recorded.attach(worker);
  recorded.attach_parsed(worker);
  // The first progress report comes from inside the smoothing.
  QObject::connect(worker, &SurfacePipelineWorker::progress, [] { QThread::currentThread()->requestInterruption(); });
  QThread thread;
  worker->moveToThread(&thread);
  QObject::connect(&thread, &QThread::started, worker, &SurfacePipelineWorker::run, Qt::DirectConnection);
  // Direct, because the thread object lives in the test's thread, which sits in wait() and handles
  // no queued calls.
  QObject::connect(worker, &SurfacePipelineWorker::completed, &thread, &QThread::quit, Qt::DirectConnection);
  thread.start();
  ASSERT_TRUE(thread.wait(60000));
  delete worker;

  // `parsed` was emitted before the smoothing began, so the document is there although the job was
  // stopped. Neither `smoothed` nor `failed` may appear.
  EXPECT_EQ(recorded.events, (std::vector<std::string>{"parsed", "progress", "completed"}));
  ASSERT_NE(recorded.document, nullptr);
  EXPECT_FALSE(recorded.document->entry(0).is_smoothed());
  EXPECT_FALSE(recorded.document->entry(0).smoothing_seconds.has_value());
}

// Plain subclasses: no events of their own, so no meta-object either.
class ThrowingWorker : public ProcessingWorker {
 public:
  // The title given to the base class is what shows up after "Job:" in the traces below.
  explicit ThrowingWorker(std::function<void()> body) : ProcessingWorker("Test job"), body_(std::move(body)) {}

 protected:
  void execute() override {
    // Set before the body runs, so whatever the body throws is traced with this step.
    set_step("the step");
    body_();
  }

 private:
  std::function<void()> body_;
};

TEST(BackgroundWorkerTest, CompletedIsAlwaysLastAndInterruptionIsSilent) {
  // Runs one body in a fresh worker and returns its events in order. `trace` is written in the
  // `failed` slot alone, so after a run without a failure it keeps its previous content.
  const auto events_of = [](std::function<void()> body, QString* trace) {
    ThrowingWorker worker(std::move(body));
    std::vector<std::string> seen;
    QObject::connect(&worker, &ThrowingWorker::failed, [&](const QString&, const QString& details) {
      seen.push_back("failed");
      *trace = details;
    });
    QObject::connect(&worker, &ThrowingWorker::completed, [&] { seen.push_back("completed"); });
    worker.run();
    return seen;
  };

  QString trace;
  EXPECT_EQ(events_of([] {}, &trace), (std::vector<std::string>{"completed"}));
  EXPECT_EQ(events_of([] { throw Interrupted(); }, &trace), (std::vector<std::string>{"completed"}));
  // Holds because neither run above emitted `failed`; this check has to stay ahead of the failing
  // cases, which fill the same string.
  EXPECT_TRUE(trace.isEmpty());

  // Nested causes appear outermost first; non-standard exceptions still fail.
  EXPECT_EQ(events_of(
                [] {
                  // throw_with_nested attaches the exception being handled, so it has to be called
                  // inside the catch block. The trace then prints the runtime_error first and the
                  // out_of_range as its cause.
                  try {
                    throw std::out_of_range("index 7");
                  } catch (...) {
                    std::throw_with_nested(std::runtime_error("Could not build the mesh."));
                  }
                },
                &trace),
            (std::vector<std::string>{"failed", "completed"}));
  EXPECT_EQ(trace.toStdString(),
            "Job: Test job\nStep: the step\nstd::runtime_error: Could not build the mesh.\n"
            "caused by std::out_of_range: index 7");
  // An int does not derive from std::exception and has no what(), so the trace falls back to a
  // fixed text; `completed` must still follow.
  EXPECT_EQ(events_of([] { throw 42; }, &trace), (std::vector<std::string>{"failed", "completed"}));
  EXPECT_EQ(trace.toStdString(), "Job: Test job\nStep: the step\nunknown exception");
}

TEST(InterruptedTest, IsNeitherAnInvalidValueNorARuntimeFailure) {
  const Interrupted interrupted;
  const std::exception& error = interrupted;
  // A pointer cast yields null when the type does not match. If Interrupted derived from either
  // class, a handler for bad values or runtime failures could take a requested stop for an error.
  EXPECT_EQ(dynamic_cast<const std::invalid_argument*>(&error), nullptr);
  EXPECT_EQ(dynamic_cast<const std::runtime_error*>(&error), nullptr);
  EXPECT_THROW(throw_if_interrupted([] { return true; }), Interrupted);
  EXPECT_NO_THROW(throw_if_interrupted([] { return false; }));
  // An empty callback means that nobody can ask for a stop, so the check passes instead of calling
  // it.
  EXPECT_NO_THROW(throw_if_interrupted({}));
}

}  // namespace
}  // namespace vgr_app
