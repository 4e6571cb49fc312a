/*
 * Builds readable text from a captured exception by rethrowing it and catching it by type. Every
 * exception_ptr passed in must hold an exception, since rethrowing a null one is undefined.
 */
#include "vgr_app/documents/failure_trace.hpp"

#include <sstream>
#include <typeinfo>

#include "vgr_v2/type_name.hpp"

namespace vgr_app {

namespace {

// Appends one line per exception of the nested chain, outermost first.
void _append_chain(std::ostringstream& out, const std::exception_ptr& failure, bool outermost) {
  const char* prefix = outermost ? "" : "caused by ";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    out << prefix << exception_type_name(error) << ": " << error.what() << '\n';
    try {
      // Throws the nested exception if there is one, and the handler recurses on it; without one
      // it does nothing and the chain ends.
      std::rethrow_if_nested(error);
    } catch (...) {
      _append_chain(out, std::current_exception(), false);
    }
  } catch (...) {
    out << prefix << "unknown exception\n";
  }
}

}  // namespace

std::string exception_type_name(const std::exception& error) {
  std::string name = vgr_v2::demangled_type_name(typeid(error));
  // std::throw_with_nested wraps the thrown type; name the type the code threw.
  const std::string wrapper = "std::_Nested_exception<";
  // Strips the 23-character prefix and the closing bracket:
  // "std::_Nested_exception<std::runtime_error>" becomes "std::runtime_error". Names without that
  // prefix pass through unchanged.
  if (name.rfind(wrapper, 0) == 0 && name.back() == '>') name = name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
  return name;
}

std::string failure_message(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    // A non-standard exception has no text to read, so the message is empty.
    return {};
  }
}

std::string format_failure_trace(const std::exception_ptr& failure, const std::string& job, const std::string& step) {
  std::ostringstream out;
  out << "Job: " << job << '\n';
  if (!step.empty()) out << "Step: " << step << '\n';
  _append_chain(out, failure, true);
  std::string text = out.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace vgr_app
