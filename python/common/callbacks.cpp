#include "python/common/callbacks.hpp"

namespace py = pybind11;

namespace vgr_python {

vgr_v2::ProgressCallback progress_from_python(const py::object& callback) {
  if (callback.is_none()) return {};
  // The engine's own convention is an object with emit(int); a plain callable
  // is the Python one.
  py::object target = py::hasattr(callback, "emit") ? py::object(callback.attr("emit")) : callback;
  // The handle's reference is released with the GIL held when the function goes.
  auto owned = std::shared_ptr<PyObject>(target.release().ptr(), [](PyObject* object) {
    py::gil_scoped_acquire gil;
    Py_DECREF(object);
  });
  return [owned](int value) {
    py::gil_scoped_acquire gil;
    py::handle(owned.get())(value);
  };
}

vgr_v2::CancellationQuery cancellation_from_python(const py::object& cancelled) {
  py::object target = cancelled.is_none() ? py::object() : cancelled;
  auto owned = std::shared_ptr<PyObject>(target.release().ptr(), [](PyObject* object) {
    if (object == nullptr) return;
    py::gil_scoped_acquire gil;
    Py_DECREF(object);
  });
  return [owned]() {
    py::gil_scoped_acquire gil;
    // A pending Ctrl+C stops the work; its KeyboardInterrupt is raised by
    // the binding when the call returns.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!owned) return false;
    return py::handle(owned.get())().cast<bool>();
  };
}

}  // namespace vgr_python
