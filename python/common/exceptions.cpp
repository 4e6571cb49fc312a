#include "python/common/exceptions.hpp"

#include <new>
#include <stdexcept>

#include "vgr_v2/errors.hpp"

namespace py = pybind11;

namespace vgr_python {
namespace {

void add_exception(py::module_& engine, const char* name, PyObject* base, const char* doc) {
  const std::string qualified = std::string("vgr_v2.") + name;
  PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
  if (type == nullptr) throw py::error_already_set();
  engine.add_object(name, py::reinterpret_steal<py::object>(type));
}

// The classes are looked up once and kept for the life of the process (no
// destructor runs at exit, when the interpreter may be gone).
PyObject* engine_class(const char* name) {
  return py::object(py::module_::import("vgr_v2").attr(name)).release().ptr();
}

}  // namespace

void define_engine_exceptions(py::module_& engine) {
  add_exception(engine, "LQXParseError", PyExc_ValueError, "Malformed LQX content or cell parameters.");
  add_exception(engine, "OutputLimitError", PyExc_ValueError,
                "A result would exceed one of the engine's stated size limits.");
  add_exception(engine, "Interrupted", PyExc_Exception, "A long operation was stopped on request.");
}

void translate_engine_exceptions() {
  py::register_local_exception_translator([](std::exception_ptr pointer) {
    static PyObject* const parse_error = engine_class("LQXParseError");
    static PyObject* const limit_error = engine_class("OutputLimitError");
    static PyObject* const interrupted = engine_class("Interrupted");
    try {
      std::rethrow_exception(pointer);
    } catch (const vgr_v2::LQXParseError& error) {
      PyErr_SetString(parse_error, error.what());
    } catch (const vgr_v2::OutputLimitError& error) {
      PyErr_SetString(limit_error, error.what());
    } catch (const vgr_v2::Interrupted& error) {
      PyErr_SetString(interrupted, error.what());
    } catch (const vgr_v2::FileNotFoundError& error) {
      PyErr_SetString(PyExc_FileNotFoundError, error.what());
    }
    // Everything else falls through to pybind11's standard translations
    // (invalid_argument -> ValueError, out_of_range -> IndexError,
    // runtime_error -> RuntimeError, bad_alloc -> MemoryError).
  });
}

}  // namespace vgr_python
