#pragma once
// Stopping a long operation on request. An operation that is given a
// cancellation query and finds it true ends with `Interrupted`; workers
// swallow it silently. It derives from neither std::invalid_argument nor
// std::runtime_error, so handlers of "any other failure" can tell it apart.
#include <exception>
#include <functional>

namespace vgr_app {

// Returns true once the operation should stop; empty means never.
using CancellationQuery = std::function<bool()>;

class Interrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "The operation was interrupted."; }
};

// Throws Interrupted when the query says so.
inline void throw_if_interrupted(const CancellationQuery& cancelled) {
  if (cancelled && cancelled()) throw Interrupted();
}

}  // namespace vgr_app
