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
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>
#include <thread>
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
  void take_tasks();
  void worker_loop();

  std::vector<std::thread> workers_;
  // The current batch; written by the caller before `generation_` moves on.
  std::size_t tasks_ = 0;
  Call call_ = nullptr;
  void* context_ = nullptr;
  std::atomic<std::size_t> next_task_{0};
  std::atomic<std::uint32_t> generation_{0};  // one step per batch
  std::atomic<std::uint32_t> busy_{0};        // workers not yet done with the batch
  std::atomic<bool> stopping_{false};
  std::mutex error_mutex_;
  std::exception_ptr error_;
};

}  // namespace vgr_v2
