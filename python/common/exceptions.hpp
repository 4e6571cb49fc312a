#pragma once
// The engine's failures as Python exceptions: LQXParseError (a ValueError),
// OutputLimitError (a ValueError), FileNotFoundError, Interrupted (neither a
// ValueError nor a RuntimeError, like its C++ counterpart); other
// std::invalid_argument is ValueError, std::out_of_range IndexError,
// std::runtime_error RuntimeError.
#include <pybind11/pybind11.h>

namespace vgr_python {

// Creates the exception classes in the engine module `engine`.
void define_engine_exceptions(pybind11::module_& engine);

// Translates the engine's C++ exceptions for the module being initialised,
// with the classes of the (imported) engine module, so both modules raise
// the same Python classes.
void translate_engine_exceptions();

}  // namespace vgr_python
