#pragma once
// Python callables as the engine's progress callback and cancellation query.
// The engine calls them with the GIL released; each call takes the GIL, and
// an exception raised by the callable propagates through the engine as
// pybind11::error_already_set.
#include <pybind11/pybind11.h>

#include "vgr_v2/errors.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_python {

// `callback` is None, a callable taking an int, or an object with emit(int).
// The returned function refers to `callback`, which must outlive it (keep it
// as a function argument of the binding).
vgr_v2::ProgressCallback progress_from_python(const pybind11::object& callback);

// None, or a callable returning a truth value. Besides asking the callable,
// the query ends the operation when Ctrl+C was pressed (the signal raises
// KeyboardInterrupt once the call returns).
vgr_v2::CancellationQuery cancellation_from_python(const pybind11::object& cancelled);

}  // namespace vgr_python
