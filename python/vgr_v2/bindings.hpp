#pragma once
// One binding function per engine area, called by the module definition.
#include <pybind11/pybind11.h>

namespace vgr_python {

void bind_triangle_mesh(pybind11::module_& m);
void bind_unit_cell(pybind11::module_& m);
void bind_tps(pybind11::module_& m);
void bind_parser(pybind11::module_& m);
void bind_periodic_mesh(pybind11::module_& m);
void bind_curvature(pybind11::module_& m);
void bind_smoothing_report(pybind11::module_& m);
void bind_stl_writer(pybind11::module_& m);
void bind_threads(pybind11::module_& m);
void bind_minimal_surface(pybind11::module_& m);

}  // namespace vgr_python
