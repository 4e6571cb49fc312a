/*
 * Checks how a thread count is parsed and set, and how the pool runs its batches. The count is
 * shared state that outlives a test, so the test that changes it first notes the default and sets
 * it back at the end. The pool is local to its test and serves 52 batches in a row, one of them
 * failing.
 */
#include "vgr_v2/threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "vgr_v2/thread_pool.hpp"

namespace vgr_v2 {
namespace {

TEST(ThreadCount, ParsesOnlyWholeNumbersInRange) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"1", 1}, {"8", 8}, {"1024", 1024}, {"0", std::nullopt}, {"1025", std::nullopt}, {"-2", std::nullopt},
      {"+2", std::nullopt}, {" 2", std::nullopt}, {"2 ", std::nullopt}, {"2x", std::nullopt}, {"", std::nullopt},
      {"99999999999999999999", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_thread_count(text), expected) << "'" << text << "'";
}

TEST(ThreadCount, SettingOverridesAndZeroRestoresTheDefault) {
  const int by_default = thread_count();
  EXPECT_GE(by_default, 1);
  set_thread_count(3);
  EXPECT_EQ(thread_count(), 3);
  // Both values lie just outside the accepted range, and the count set before them, 3, must stay
  // as it was.
  EXPECT_THROW(set_thread_count(-1), std::invalid_argument);
  EXPECT_THROW(set_thread_count(MAX_THREADS + 1), std::invalid_argument);
  EXPECT_EQ(thread_count(), 3);
  set_thread_count(0);
  EXPECT_EQ(thread_count(), by_default);
}

TEST(ThreadPool, EveryTaskRunsOnceInEveryBatchAndFailuresReachTheCaller) {
  ThreadPool pool(4);
  EXPECT_EQ(pool.threads(), 4);
  std::vector<std::atomic<int>> runs(1000);
  auto count = [&](std::size_t t) { runs[t].fetch_add(1); };
  for (int batch = 0; batch < 50; ++batch) pool.run(runs.size(), count);
  for (const auto& r : runs) EXPECT_EQ(r.load(), 50);

  std::atomic<int> done{0};
  auto failing = [&](std::size_t t) {
    if (t == 7) throw std::runtime_error("task 7");
    done.fetch_add(1);
  };
  EXPECT_THROW(pool.run(100, failing), std::runtime_error);
  // Task 7 of 0 to 99 throws before its increment, which leaves 99; run must therefore finish the
  // whole batch before it rethrows.
  EXPECT_EQ(done.load(), 99);  // the other tasks still ran
  pool.run(runs.size(), count);  // and the pool still works
  EXPECT_EQ(runs[999].load(), 51);
}

}  // namespace
}  // namespace vgr_v2
