/*
 * Hands out block numbers from one shared atomic counter to the caller and its helpers, so a slow
 * block holds up only its own thread.
 */
#include "vgr_app/formula/parallel_blocks.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vgr_app {

void parallel_blocks(std::int64_t count, int thread_count, const std::function<void(std::int64_t)>& body) {
  if (count <= 0) return;
  // At most one thread per block: 8 threads for 3 blocks gives 3, and 0 gives 1.
  const auto threads = static_cast<std::int64_t>(std::clamp<std::int64_t>(thread_count, 1, count));
  if (threads == 1) {
    for (std::int64_t block = 0; block < count; ++block) body(block);
    return;
  }
  std::atomic<std::int64_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto drain = [&] {
    for (std::int64_t block = next++; block < count; block = next++) {
      try {
        body(block);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        next = count;  // stop handing out blocks
      }
    }
  };
  {
    // The jthread destructors join at the closing brace, so `failure` can be read afterwards
    // without the lock.
    std::vector<std::jthread> helpers;
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (std::int64_t i = 1; i < threads; ++i) helpers.emplace_back(drain);
    drain();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vgr_app
