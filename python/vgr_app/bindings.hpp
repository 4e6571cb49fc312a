#pragma once
// One binding function per application area, called by the module definition.
#include <pybind11/pybind11.h>

namespace vgr_python {

void bind_solids(pybind11::module_& m);
void bind_solid_export(pybind11::module_& m);
void bind_cell_geometry(pybind11::module_& m);
void bind_formula(pybind11::module_& m);
void bind_nurbs_surface(pybind11::module_& m);
void bind_nurbs_solid(pybind11::module_& m);

}  // namespace vgr_python
