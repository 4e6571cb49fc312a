/*
 * Runs a job and turns its outcome into signals: execute does the work, an exception becomes a
 * failure report, and completed follows in either case. Cancellation is cooperative, so a job
 * stops only where it polls the query.
 */
#include "vgr_app/documents/background_worker.hpp"

#include <QThread>
#include <exception>

#include "vgr_app/documents/failure_trace.hpp"

namespace vgr_app {

BackgroundWorker::BackgroundWorker(std::string job_name) : job_name_(std::move(job_name)) {}

void BackgroundWorker::run() {
  try {
    execute();
  } catch (const Interrupted&) {
    // A requested stop is not a failure: nothing but `completed`.
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    report_failure(QString::fromStdString(failure_message(failure)),
                   QString::fromStdString(format_failure_trace(failure, job_name_, step_)));
  }
  emit completed();
}

bool BackgroundWorker::interruption_requested() {
  const QThread* thread = QThread::currentThread();
  return thread != nullptr && thread->isInterruptionRequested();
}

// The query reads the flag of whichever thread calls it, so it must be called on the worker's own
// thread.
CancellationQuery BackgroundWorker::cancellation_query() { return [] { return interruption_requested(); }; }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ProcessingWorker::report_failure(const QString& message, const QString& trace) { emit failed(message, trace); }

vgr_v2::ProgressCallback ProcessingWorker::progress_sink() {
  // Captures the worker by raw pointer, so the callback must not outlive it.
  return [this](int value) { emit progress(value); };
}

}  // namespace vgr_app
