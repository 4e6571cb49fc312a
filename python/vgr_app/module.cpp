// The generator module `vgr_app`. It shares the engine module's types
// (TriangleMesh) and exception classes, so it imports `vgr_v2` first.
#include "python/common/exceptions.hpp"
#include "python/vgr_app/bindings.hpp"

PYBIND11_MODULE(vgr_app, m) {
  m.doc() = "The solid generators, the NURBS Surface and the periodic Fourier formula of Vugra 3D, on the engine module's TriangleMesh; records are dicts.";
  pybind11::module_::import("vgr_v2");
  vgr_python::translate_engine_exceptions();
  vgr_python::bind_solids(m);
  vgr_python::bind_solid_export(m);
  vgr_python::bind_cell_geometry(m);
  vgr_python::bind_formula(m);
  vgr_python::bind_nurbs_surface(m);
  vgr_python::bind_nurbs_solid(m);
}
