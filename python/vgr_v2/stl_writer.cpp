/*
 * Binds the engine's binary STL writer, with paths converted by pybind11's filesystem support.
 */
#include <pybind11/stl/filesystem.h>

#include "python/vgr_v2/bindings.hpp"
#include "vgr_v2/stl_writer.hpp"

namespace py = pybind11;

namespace vgr_python {

void bind_stl_writer(py::module_& m) {
  // The GIL is released during the call, so other Python threads can run meanwhile.
  m.def("write_binary_stl", &vgr_v2::write_binary_stl, py::arg("mesh"), py::arg("path"),
        py::call_guard<py::gil_scoped_release>(),
        "Writes the mesh as binary STL; the file appears only once it is complete.");
}

}  // namespace vgr_python
