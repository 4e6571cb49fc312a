#pragma once
// The one thread-count setting of the whole program. Every parallel loop of
// the engine asks `thread_count()`; nothing else reads the environment or the
// hardware for it.
#include <optional>
#include <string_view>

namespace vgr_v2 {

// The largest accepted setting; more would only add idle threads.
inline constexpr int MAX_THREADS = 1024;

// The environment variable scripts use to choose the thread count.
inline constexpr const char* THREADS_ENVIRONMENT_VARIABLE = "VGR_THREADS";

// Threads a parallel loop may use: the value given to `set_thread_count`,
// else a valid VGR_THREADS, else the hardware threads (at least 1).
int thread_count();

// Sets the count for the whole process (1..MAX_THREADS); 0 returns to the
// default. Throws std::invalid_argument for any other value.
void set_thread_count(int threads);

// A decimal count from 1 to MAX_THREADS, nothing else (no sign, no blanks).
std::optional<int> parse_thread_count(std::string_view text);

// VGR_THREADS when it is set but not a valid count (callers with a user
// interface report it), else nothing.
std::optional<std::string_view> invalid_thread_environment();

}  // namespace vgr_v2
