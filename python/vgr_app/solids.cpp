/*
 * Gives Python two ways to thicken a mid-surface into a solid mesh, a search for the largest
 * usable thickness, a split of a mesh into components and a size check. The three long calls take
 * the same path: wrap the Python callbacks, run the engine with the GIL released, then build the
 * returned tuple with the GIL held again. That order matters, because creating or converting
 * Python objects needs the GIL. The bindings keep no state between calls.
 */
#include <pybind11/eigen.h>
#include <pybind11/stl.h>

#include "python/common/callbacks.hpp"
#include "python/common/records.hpp"
#include "python/vgr_app/bindings.hpp"
#include "vgr_app/solids/faceted_solid.hpp"
#include "vgr_app/solids/maximum_safe_thickness.hpp"
#include "vgr_app/solids/mesh_solidification.hpp"
#include "vgr_app/solids/solid_methods.hpp"

namespace py = pybind11;

namespace vgr_python {
namespace {

using vgr_app::CELL_LOWER;
using vgr_app::CELL_UPPER;

}  // namespace

void bind_solids(py::module_& m) {
  // pybind11 pairs the py::arg entries with the lambda's parameters by position, so both lists
  // must change together. Unlike the next two functions, this one takes no cancelled query.
  m.def(
      "generate_mesh_solidification",
      [](const vgr_v2::TriangleMesh& mid_surface, double thickness_mm, const vgr_v2::CellMatrix& cell_matrix,
         const vgr_app::FractionalBound& fractional_lower, const vgr_app::FractionalBound& fractional_upper,
         const py::object& progress_callback, bool inversion) {
        const auto progress = progress_from_python(progress_callback);
        // Declared before the block so that it outlives it and can be converted once the GIL is
        // back.
        vgr_app::SolidResult result;
        {
          py::gil_scoped_release released;
          result = vgr_app::generate_mesh_solidification(mid_surface, thickness_mm, cell_matrix, fractional_lower,
                                                         fractional_upper, progress, inversion);
        }
        // The mesh is moved, not copied, into the object Python will own; info is a separate
        // member and stays intact.
        return py::make_tuple(std::move(result.mesh), record_to_python(result.info));
      },
      py::arg("mid_surface"), py::arg("thickness_mm"), py::arg("cell_matrix"),
      py::arg("fractional_lower") = CELL_LOWER, py::arg("fractional_upper") = CELL_UPPER,
      py::arg("progress_callback") = py::none(), py::arg("inversion") = false,
      "Mesh Solidification of the mid-surface cropped to the fractional box; returns (solid mesh, info dict).");
  m.def(
      "generate_faceted_solid",
      [](const vgr_v2::TriangleMesh& mid_surface, double thickness_mm, const vgr_v2::CellMatrix& cell_matrix,
         const vgr_app::FractionalBound& fractional_lower, const vgr_app::FractionalBound& fractional_upper,
         const py::object& progress_callback, const py::object& cancelled) {
        const auto progress = progress_from_python(progress_callback);
        // Like the progress wrapper, the query is made before the release and outlives the block.
        // The engine receives it while running without the GIL, so asking Python needs the GIL
        // again.
        const auto query = cancellation_from_python(cancelled);
        std::pair<vgr_v2::TriangleMesh, vgr_v2::Record> result;
        {
          py::gil_scoped_release released;
          result = vgr_app::generate_faceted_solid(mid_surface, thickness_mm, cell_matrix, fractional_lower,
                                                   fractional_upper, progress, query);
        }
        return py::make_tuple(std::move(result.first), record_to_python(result.second));
      },
      py::arg("mid_surface"), py::arg("thickness_mm"), py::arg("cell_matrix"),
      py::arg("fractional_lower") = CELL_LOWER, py::arg("fractional_upper") = CELL_UPPER,
      py::arg("progress_callback") = py::none(), py::arg("cancelled") = py::none(),
      "Faceted Solid (distance-field iso-surface) of the mid-surface; returns (solid mesh, info dict).");
  // Takes no thickness, since that is the answer it looks for.
  m.def(
      "maximum_safe_thickness",
      [](const vgr_v2::TriangleMesh& mid_surface, const vgr_v2::CellMatrix& cell_matrix,
         const vgr_app::FractionalBound& fractional_lower, const vgr_app::FractionalBound& fractional_upper,
         const py::object& progress_callback, const py::object& cancelled) {
        const auto progress = progress_from_python(progress_callback);
        const auto query = cancellation_from_python(cancelled);
        vgr_app::SafeThicknessResult result;
        {
          py::gil_scoped_release released;
          result = vgr_app::maximum_safe_thickness(mid_surface, cell_matrix, fractional_lower, fractional_upper,
                                                   progress, query);
        }
        // The first item may be None, so a caller must test it before passing it on as
        // thickness_mm.
        return py::make_tuple(result.maximum_safe_mm, record_to_python(result.info));
      },
      py::arg("mid_surface"), py::arg("cell_matrix"), py::arg("fractional_lower") = CELL_LOWER,
      py::arg("fractional_upper") = CELL_UPPER, py::arg("progress_callback") = py::none(),
      py::arg("cancelled") = py::none(),
      "The largest safe thickness of Mesh Solidification (None when none is valid) and its info dict.");
  // With no Python callback to wrap, a call guard is enough: it releases the GIL around the C++
  // call alone, while arguments and result are converted with the GIL held.
  m.def("split_solid_components", &vgr_app::split_solid_components, py::arg("mesh"),
        py::call_guard<py::gil_scoped_release>(), "The watertight components, largest volume first.");
  // Needs only two counts, so a size can be checked before a mesh is passed to a long call.
  m.def("check_mid_surface_size", &vgr_app::check_mid_surface_size, py::arg("face_count"),
        py::arg("source_copy_count"));
  m.attr("MAX_MID_SURFACE_TRIANGLES") = vgr_app::MAX_MID_SURFACE_TRIANGLES;
}

}  // namespace vgr_python
