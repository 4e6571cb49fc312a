#pragma once
// A progress indicator that breaks a long OpenCASCADE algorithm when the user
// cancels or, optionally, when its wall-clock budget is spent. Pass
// `indicator->Start()` as the algorithm's progress range; a broken algorithm
// reports itself not done, and the caller then rethrows the cancellation
// with vgr_v2::throw_if_interrupted.
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>

#include <chrono>
#include <limits>
#include <mutex>
#include <utility>

#include "vgr_v2/errors.hpp"

namespace vgr_app {

class OcctBreak : public Message_ProgressIndicator {
 public:
  explicit OcctBreak(vgr_v2::CancellationQuery cancelled,
                     double budget_seconds = std::numeric_limits<double>::infinity())
      : cancelled_(std::move(cancelled)), deadline_(std::chrono::steady_clock::time_point::max()) {
    if (budget_seconds < 1e9) {
      deadline_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(budget_seconds));
    }
  }

  // OpenCASCADE may ask from several of its threads at once; the query is
  // not required to be thread-safe.
  Standard_Boolean UserBreak() override {
    if (std::chrono::steady_clock::now() > deadline_) return Standard_True;
    const std::lock_guard<std::mutex> lock(query_mutex_);
    return cancelled_ && cancelled_() ? Standard_True : Standard_False;
  }

  void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

 private:
  vgr_v2::CancellationQuery cancelled_;
  std::chrono::steady_clock::time_point deadline_;
  std::mutex query_mutex_;
};

}  // namespace vgr_app
