#pragma once
// The contract of every background job: a QObject that the main window moves
// to a new QThread. `run` does the work on that thread and always ends with
// exactly one `completed`, also after a failure or a cancellation. Failures
// become `failed(message, trace)`; an Interrupted error is swallowed. Inputs
// are copies taken at construction; results cross to the GUI thread through
// queued signals and are not touched again once emitted.
#include <QObject>
#include <QString>
#include <chrono>
#include <string>

#include "vgr_app/documents/interrupted.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

class BackgroundWorker : public QObject {
  Q_OBJECT

 public:
  // `job_name` names the job in failure details ("Reading and smoothing ...").
  explicit BackgroundWorker(std::string job_name);

  const std::string& job_name() const { return job_name_; }

 public slots:
  void run();

 signals:
  void completed();

 protected:
  // The work itself; throws on failure.
  virtual void execute() = 0;
  // Emits the failure signal of the worker's kind.
  virtual void report_failure(const QString& message, const QString& trace) = 0;

  // Names the step now running, for the failure details.
  void set_step(std::string step) { step_ = std::move(step); }

  // True once interruption of the worker's thread has been requested.
  static bool interruption_requested();
  // The same as a query for the called functions.
  static CancellationQuery cancellation_query();

 private:
  std::string job_name_;
  std::string step_;
};

// Seconds on the monotonic clock since `start`.
double seconds_since(std::chrono::steady_clock::time_point start);

// The common worker with `progress(int)` and `failed(text, text)` (every
// worker but the safe-thickness one).
class ProcessingWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  using BackgroundWorker::BackgroundWorker;

 signals:
  void progress(int value);
  void failed(const QString& message, const QString& trace);

 protected:
  void report_failure(const QString& message, const QString& trace) override;
  // A progress callback that emits `progress` with the values unchanged.
  vgr_v2::ProgressCallback progress_sink();
};

}  // namespace vgr_app
