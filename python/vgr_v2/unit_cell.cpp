/*
 * Makes the engine's conversion from cell lengths and angles to a cell matrix callable from
 * Python.
 */
#include <pybind11/eigen.h>
#include <pybind11/stl.h>

#include "python/vgr_v2/bindings.hpp"
#include "vgr_v2/unit_cell.hpp"

namespace py = pybind11;

namespace vgr_python {

void bind_unit_cell(py::module_& m) {
  // overload_cast selects the overload taking two vectors, which Python sequences convert to
  // through pybind11/stl.h.
  m.def("cell_matrix_from_parameters",
        py::overload_cast<const std::vector<double>&, const std::vector<double>&>(&vgr_v2::cell_matrix_from_parameters),
        py::arg("lengths"), py::arg("angles"),
        "Cell lengths (a, b, c) and angles (alpha, beta, gamma, degrees) to the 3 x 3 cell matrix "
        "(rows are the cell vectors).");
}

}  // namespace vgr_python
