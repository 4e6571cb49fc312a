#pragma once
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vgr_v2 {

// Malformed LQX content or cell parameters. Carries only its message.
class LQXParseError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A path that does not name an existing regular file.
class FileNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A result that would exceed one of the engine's stated size limits (an
// unmeetable request of hostile or degenerate input). Carries only its
// message, which names the limit.
class OutputLimitError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Stopping a long operation on request. An operation that is given a
// cancellation query and finds it true ends with `Interrupted`; workers
// swallow it silently. It derives from neither std::invalid_argument nor
// std::runtime_error, so handlers of "any other failure" can tell it apart.
class Interrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "The operation was interrupted."; }
};

// Returns true once the operation should stop; empty means never.
using CancellationQuery = std::function<bool()>;

// The system's reason for a failed call with error number `error_number`
// (strerror of errno), e.g. "Permission denied".
inline std::string system_reason(int error_number) { return std::generic_category().message(error_number); }

// Throws Interrupted when the query says so.
inline void throw_if_interrupted(const CancellationQuery& cancelled) {
  if (cancelled && cancelled()) throw Interrupted();
}

}  // namespace vgr_v2
