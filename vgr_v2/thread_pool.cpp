#include "vgr_v2/thread_pool.hpp"

#include <chrono>

namespace vgr_v2 {
namespace {

// Between the batches of one measure the gap is microseconds, so an idle
// worker first spins a little before it sleeps (a sleeping worker costs a
// system call to wake). Longer spins only take processor time from the
// calling thread and from other programs when the machine is busy.
constexpr auto SPIN_TIME = std::chrono::microseconds(20);

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Waits until `value` differs from `old`: spinning first, then sleeping.
template <typename T>
T wait_for_change(const std::atomic<T>& value, T old) {
  const auto start = std::chrono::steady_clock::now();
  for (unsigned spins = 1;; ++spins) {
    const T now = value.load(std::memory_order_acquire);
    if (now != old) return now;
    if (spins % 64 == 0 && std::chrono::steady_clock::now() - start > SPIN_TIME) {
      value.wait(old, std::memory_order_acquire);
    } else {
      pause();
    }
  }
}

}  // namespace

ThreadPool::ThreadPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { worker_loop(); });
}

ThreadPool::~ThreadPool() {
  stopping_.store(true, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void ThreadPool::take_tasks() {
  for (;;) {
    const std::size_t t = next_task_.fetch_add(1, std::memory_order_relaxed);
    if (t >= tasks_) return;
    try {
      call_(context_, t);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(error_mutex_);
      if (!error_) error_ = std::current_exception();
    }
  }
}

void ThreadPool::worker_loop() {
  // The generation at construction: a batch may start before this thread
  // first looks, and it must still take part in it.
  std::uint32_t seen = 0;
  for (;;) {
    seen = wait_for_change(generation_, seen);
    if (stopping_.load(std::memory_order_relaxed)) return;
    take_tasks();
    if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
  }
}

void ThreadPool::run_tasks(std::size_t tasks, Call call, void* context) {
  if (tasks == 0) return;
  if (workers_.empty() || tasks == 1) {
    for (std::size_t t = 0; t < tasks; ++t) call(context, t);
    return;
  }
  tasks_ = tasks;
  call_ = call;
  context_ = context;
  error_ = nullptr;
  next_task_.store(0, std::memory_order_relaxed);
  busy_.store(static_cast<std::uint32_t>(workers_.size()), std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  take_tasks();
  for (std::uint32_t left = busy_.load(std::memory_order_acquire); left != 0;
       left = busy_.load(std::memory_order_acquire)) {
    wait_for_change(busy_, left);
  }
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace vgr_v2
