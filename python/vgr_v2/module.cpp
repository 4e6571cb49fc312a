// The engine module `vgr_v2`.
#include "python/common/exceptions.hpp"
#include "python/vgr_v2/bindings.hpp"

// Runs when the module is imported; an exception thrown here makes the import fail.
PYBIND11_MODULE(vgr_v2, m) {
  m.doc() =
      "The periodic surface engine: LQX reading, the periodic mesh, smoothing and curvature.\n\n"
      "Array views and copies: TriangleMesh.vertices/.faces and the ring arrays of a TPS are\n"
      "read-only views of memory that never changes and that the view keeps alive; everything\n"
      "that a later call can change (TPS.s_mesh, PeriodicMesh arrays) is returned as a copy.";
  vgr_python::define_engine_exceptions(m);
  vgr_python::translate_engine_exceptions();
  vgr_python::bind_triangle_mesh(m);
  vgr_python::bind_unit_cell(m);
  vgr_python::bind_tps(m);
  vgr_python::bind_parser(m);
  vgr_python::bind_periodic_mesh(m);
  vgr_python::bind_curvature(m);
  vgr_python::bind_smoothing_report(m);
  vgr_python::bind_stl_writer(m);
  vgr_python::bind_threads(m);
  // Comes after bind_periodic_mesh, which registers the PeriodicMesh that one overload takes.
  // pybind11 writes signatures at definition time, and a class not yet registered would appear
  // under its C++ name.
  vgr_python::bind_minimal_surface(m);
}
