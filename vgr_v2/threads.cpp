/*
 * Resolves the thread count from three sources in falling priority: an explicit value held in an
 * atomic, the environment variable, and the hardware count. Zero in the atomic stands for no
 * explicit value, which is why set_thread_count accepts it.
 */
#include "vgr_v2/threads.hpp"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace vgr_v2 {
namespace {

std::atomic<int> explicit_count{0};

// The environment, read once: its value (or null) and the count it gives.
struct EnvironmentSetting {
  const char* text = nullptr;
  std::optional<int> count;
};
const EnvironmentSetting& environment_setting() {
  // A function-local static is initialised once even when several threads arrive together; later
  // changes to the variable go unnoticed.
  static const EnvironmentSetting setting = [] {
    EnvironmentSetting s;
    s.text = std::getenv(THREADS_ENVIRONMENT_VARIABLE);
    if (s.text != nullptr) s.count = parse_thread_count(s.text);
    return s;
  }();
  return setting;
}

int hardware_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  // The standard lets hardware_concurrency return 0 when the count is unknown.
  if (n == 0) return 1;
  return n > static_cast<unsigned>(MAX_THREADS) ? MAX_THREADS : static_cast<int>(n);
}

}  // namespace

std::optional<int> parse_thread_count(std::string_view text) {
  int value = 0;
  // from_chars would accept a leading minus, so the first character must be a digit.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "8x" stops early, and a number too large for int sets error.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > MAX_THREADS) {
    return std::nullopt;
  }
  return value;
}

int thread_count() {
  if (const int n = explicit_count.load(std::memory_order_relaxed); n > 0) return n;
  if (const auto& env = environment_setting(); env.count) return *env.count;
  return hardware_threads();
}

void set_thread_count(int threads) {
  if (threads < 0 || threads > MAX_THREADS) {
    throw std::invalid_argument("thread count must be from 1 to " + std::to_string(MAX_THREADS) + ", got " +
                                std::to_string(threads));
  }
  explicit_count.store(threads, std::memory_order_relaxed);
}

std::optional<std::string_view> invalid_thread_environment() {
  const auto& env = environment_setting();
  if (env.text != nullptr && !env.count) return std::string_view(env.text);
  return std::nullopt;
}

}  // namespace vgr_v2
