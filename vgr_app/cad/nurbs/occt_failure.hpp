#pragma once
// OpenCASCADE throws its own exception types, which derive from no standard
// exception: the workers' failure trace could only call them "unknown". The
// pipeline therefore turns them into runtime errors with a user-readable
// message at each OpenCASCADE call that may throw, keeping the library's own
// text as the nested cause.
#include <Standard_Failure.hxx>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace vgr_app {

// Runs `call`; an OpenCASCADE exception leaves as std::runtime_error(message)
// whose nested cause names the OpenCASCADE type and text.
template <typename Call>
decltype(auto) _with_occt_failure_as(const std::string& message, Call&& call) {
  try {
    return std::forward<Call>(call)();
  } catch (const Standard_Failure& failure) {
    const char* text = failure.GetMessageString();
    try {
      throw std::runtime_error(std::string(failure.DynamicType()->Name()) + ": " +
                               (text && *text ? text : "no message"));
    } catch (const std::runtime_error&) {
      std::throw_with_nested(std::runtime_error(message));
    }
  }
}

}  // namespace vgr_app
