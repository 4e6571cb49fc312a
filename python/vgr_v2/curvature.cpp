/*
 * Binds the engine's curvature functions directly, without wrapper lambdas. pybind11 converts the
 * arguments, the call guard releases the GIL for the computation, and the result is converted when
 * the GIL is back.
 */
#include <pybind11/eigen.h>
#include <pybind11/stl.h>

#include "python/vgr_v2/bindings.hpp"
#include "vgr_v2/centered_source.hpp"
#include "vgr_v2/curvature_fields.hpp"
#include "vgr_v2/tps.hpp"

namespace py = pybind11;

namespace vgr_python {

void bind_curvature(py::module_& m) {
  using Release = py::call_guard<py::gil_scoped_release>;
  // Release() is only a tag at this point; the GIL is released on each call, not during
  // registration. This works because no function here takes a Python object or callback.
  m.def("curvature_metrics", &vgr_v2::curvature_metrics, py::arg("mesh"), py::arg("cell_matrix"), Release(),
        "(mean |H|, RMS curvature) of a Cartesian mesh read as a periodic surface.");
  m.def("mean_absolute_curvature", &vgr_v2::mean_absolute_curvature, py::arg("mesh"), py::arg("cell_matrix"),
        Release());
  m.def("absolute_mean_curvature_field", &vgr_v2::absolute_mean_curvature_field, py::arg("mesh"),
        py::arg("cell_matrix"), Release(), "One |H| per vertex (a new array).");
  m.def("surface_absolute_mean_curvature_field", &vgr_v2::surface_absolute_mean_curvature_field,
        py::arg("surface"), py::arg("output_mesh"), py::arg("cell_matrix"), py::arg("smoothed") = false, Release());
  m.def("centered_source_mesh", &vgr_v2::centered_source_mesh, py::arg("surface"), Release(),
        "The unsmoothed rings cut to the centred cell, with the per-vertex array absolute_mean_curvature.");
}

}  // namespace vgr_python
