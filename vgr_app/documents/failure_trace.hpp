#pragma once
// The details text of a failed background job: where it failed and the whole
// chain of exceptions, each with its demangled type and message.
#include <exception>
#include <string>

namespace vgr_app {

// The demangled dynamic type of the exception, e.g. "vgr_v2::LQXParseError".
std::string exception_type_name(const std::exception& error);

// The message shown to the user: the outermost exception's text.
std::string failure_message(const std::exception_ptr& failure);

// Lines:
//   Job: <job>
//   Step: <step>
//   <type>: <message>
//   caused by <type>: <message>      (one per nested exception, outermost first)
// Non-standard exceptions appear as "unknown exception".
std::string format_failure_trace(const std::exception_ptr& failure, const std::string& job, const std::string& step);

}  // namespace vgr_app
