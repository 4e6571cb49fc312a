#pragma once
// A fixed set of worker threads for the engine's parallel loops. It is made
// once per long-lived object (one per optimisation level's measure), so
// starting threads never costs a candidate anything.
//
// A batch is a number of tasks; the workers and the calling thread take them
// in turns until none is left, and `run` returns when all have ended. Which
// thread runs which task varies, so tasks must write disjoint data and any
// reduction over them must be formed afterwards in task order: then the
// results are the same for every thread count.
//
// A batch ends when its tasks are done, not when every worker has looked at
// it: a worker that the system has not scheduled holds nobody up, the others
// (and the caller) take its share.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vgr_v2 {

class ThreadPool {
 public:
  // `threads` counts the caller: threads - 1 workers are started (none for 1).
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls body(t) once for every t in [0, tasks). The first exception a task
  // throws is rethrown here once every task has ended.
  template <typename Body>
  void run(std::size_t tasks, Body& body) {
    run_tasks(tasks, [](void* b, std::size_t t) { (*static_cast<Body*>(b))(t); }, &body);
  }

 private:
  using Call = void (*)(void*, std::size_t);
  void run_tasks(std::size_t tasks, Call call, void* context);
  // Takes tasks of batch `generation` until none is left or the batch is over.
  void take_tasks(std::uint32_t generation);
  void worker_loop();

  std::vector<std::thread> workers_;
  // The current batch, published by the release store of `claim_`.
  std::atomic<std::size_t> tasks_{0};
  std::atomic<Call> call_{nullptr};
  std::atomic<void*> context_{nullptr};
  // Generation of the batch (high 32 bits) and its next task (low 32 bits):
  // a worker that looks late at a finished batch cannot take a task of the
  // next one.
  std::atomic<std::uint64_t> claim_{0};
  std::atomic<std::uint32_t> generation_{0};  // what idle workers wait on
  std::atomic<std::uint32_t> done_{0};        // tasks of the batch that ended
  std::atomic<bool> stopping_{false};
  std::mutex error_mutex_;
  std::exception_ptr error_;
};

}  // namespace vgr_v2
