#include "vgr_v2/thread_pool.hpp"

#include <chrono>
#include <stdexcept>

namespace vgr_v2 {
namespace {

// Between the batches of one measure the gap is microseconds, so an idle
// worker first spins a little before it sleeps (a sleeping worker costs a
// system call to wake). Longer spins only take processor time from the
// calling thread and from other programs when the machine is busy.
constexpr auto SPIN_TIME = std::chrono::microseconds(20);

// A task index no batch reaches: the claim of a batch being set up.
constexpr std::uint64_t CLOSED = 0xffffffffu;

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

void ThreadPool::take_tasks(std::uint32_t generation) {
  std::uint64_t claim = claim_.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<std::uint32_t>(claim >> 32) != generation) return;
    const std::size_t t = static_cast<std::uint32_t>(claim);
    if (t >= tasks_.load(std::memory_order_acquire)) return;
    if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acquire)) continue;
    // The claim succeeded, so the batch is still `generation` and its
    // description is the one published with it.
    try {
      call_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed), t);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(error_mutex_);
      if (!error_) error_ = std::current_exception();
    }
    done_.fetch_add(1, std::memory_order_acq_rel);
    done_.notify_one();
    claim = claim_.load(std::memory_order_acquire);
  }
}

void ThreadPool::worker_loop() {
  // The generation at construction: a batch may start before this thread
  // first looks, and it must still find it.
  std::uint32_t seen = 0;
  for (;;) {
    seen = wait_for_change(generation_, seen);
    if (stopping_.load(std::memory_order_relaxed)) return;
    take_tasks(seen);
  }
}

void ThreadPool::run_tasks(std::size_t tasks, Call call, void* context) {
  if (tasks == 0) return;
  if (workers_.empty() || tasks == 1) {
    for (std::size_t t = 0; t < tasks; ++t) call(context, t);
    return;
  }
  if (tasks >= CLOSED) throw std::length_error("ThreadPool: too many tasks in one batch");
  const std::uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
  // Close the claim first: a worker still looking at the last batch must not
  // take a task against the new description.
  claim_.store((std::uint64_t{generation} << 32) | CLOSED, std::memory_order_seq_cst);
  tasks_.store(tasks, std::memory_order_release);  // seen only after the closed claim
  call_.store(call, std::memory_order_relaxed);
  context_.store(context, std::memory_order_relaxed);
  error_ = nullptr;
  done_.store(0, std::memory_order_relaxed);
  claim_.store(std::uint64_t{generation} << 32, std::memory_order_release);
  generation_.store(generation, std::memory_order_release);
  generation_.notify_all();
  take_tasks(generation);
  const auto total = static_cast<std::uint32_t>(tasks);
  for (std::uint32_t done = done_.load(std::memory_order_acquire); done != total;
       done = done_.load(std::memory_order_acquire)) {
    wait_for_change(done_, done);
  }
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace vgr_v2
