// The periodic display geometry of a cell: copies of a mesh at fractional
// cell origins clipped to the window, as the NURBS Surface is fitted to.
#include <pybind11/eigen.h>
#include <pybind11/stl.h>

#include "python/vgr_app/bindings.hpp"
#include "vgr_app/cell/geometry.hpp"

namespace py = pybind11;

namespace vgr_python {

void bind_cell_geometry(py::module_& m) {
  m.def(
      "materialize_periodic_mesh",
      [](const vgr_v2::TriangleMesh& mesh, const vgr_v2::Points& fractional_origins,
         const vgr_v2::CellMatrix& cell_matrix, const vgr_app::FractionalBound& fractional_lower,
         const vgr_app::FractionalBound& fractional_upper) {
        return vgr_app::materialize_periodic_mesh(mesh, fractional_origins, cell_matrix, fractional_lower,
                                                  fractional_upper);
      },
      py::arg("mesh"), py::arg("fractional_origins"), py::arg("cell_matrix"), py::arg("fractional_lower"),
      py::arg("fractional_upper"), py::call_guard<py::gil_scoped_release>(),
      "The copies of the mesh at the fractional origins (k x 3) clipped to the fractional box, welded into one "
      "mesh (the midsurface of a window).");
}

}  // namespace vgr_python
