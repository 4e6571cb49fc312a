// TPS: the ring data never change after reading and read as views; the
// smoothing results are replaced by every smoothing and read as copies.
#include <pybind11/eigen.h>
#include <pybind11/stl.h>

#include "python/common/callbacks.hpp"
#include "python/common/member_view.hpp"
#include "python/common/records.hpp"
#include "python/vgr_v2/bindings.hpp"
#include "vgr_v2/tps.hpp"

namespace py = pybind11;
using vgr_v2::TPS;

namespace vgr_python {

// No constructor is bound, so calling TPS(...) in Python raises TypeError. A property added here
// has to follow the split between views and copies: a view of something that smoothing replaces
// would refer to storage that is gone.
void bind_tps(py::module_& m) {
  // reference_internal keeps the Python TPS alive for as long as an object returned under it
  // exists, because that object refers to memory the surface owns.
  constexpr auto view = py::return_value_policy::reference_internal;
  py::class_<TPS>(m, "TPS", "One triangulated periodic surface of an LQX file.")
      .def_readonly("path", &TPS::path)
      .def_readonly("name", &TPS::name)
      .def_readonly("rings", &TPS::rings)
      .def_property_readonly("ring_types", [](const TPS& surface) { return surface.ring_types; })
      .def_property_readonly("ring_sizes", [](const TPS& surface) { return surface.ring_sizes; })
      .def_property_readonly("bound_sizes", [](const TPS& surface) { return surface.bound_sizes; })
      .def_property_readonly("bound_degrees", [](const TPS& surface) { return surface.bound_degrees; })
      .def_property_readonly("ocs", view_of(&TPS::ocs), view)
      .def_property_readonly("fractional_vertices", view_of(&TPS::fractional_vertices), view)
      .def_property_readonly("periodic_facets", view_of(&TPS::periodic_facets), view)
      .def_property_readonly("facets", view_of(&TPS::facets), view)
      .def_property_readonly("vertices", view_of(&TPS::vertices), view)
      .def_property_readonly("mesh", view_of(&TPS::mesh), view)
      .def_property_readonly("topology_info", [](const TPS& surface) { return record_to_python(surface.topology_info); })
      .def("create_cell", &TPS::create_cell)
      .def("true_coords", &TPS::true_coords)
      .def(
          "smooth",
          [](TPS& surface, const py::object& progress_callback, const py::object& cancelled) {
            // Both callables are converted while the GIL is still held, since this handles Python
            // objects. As locals of the lambda they outlive the released block that uses them.
            const auto progress = progress_from_python(progress_callback);
            const auto query = cancellation_from_python(cancelled);
            {
              // The inner scope takes the GIL back before the return value is converted to Python.
              // An exception from smooth takes it back too, as the guard is destroyed during
              // unwinding.
              py::gil_scoped_release released;
              surface.smooth(progress, query);
            }
            // Dereferencing relies on smooth having set s_mesh whenever it returns normally. The
            // lambda returns by value, so Python gets its own copy, which a later smoothing does
            // not change.
            return *surface.s_mesh;
          },
          py::arg("progress_callback") = py::none(), py::arg("cancelled") = py::none(),
          "Curvature-minimising smoothing; returns s_mesh. progress_callback: a callable taking the "
          "percentage (or an object with emit(int)); cancelled: a callable that returns True to stop "
          "with Interrupted. Ctrl+C stops it too.")
      .def(
          "smooth_no_pce",
          [](TPS& surface) {
            const auto query = cancellation_from_python(py::none());
            {
              py::gil_scoped_release released;
              // The empty braces pass a default progress argument, while the query built from None
              // is still handed over as in smooth.
              surface.smooth({}, query);
            }
            return *surface.s_mesh;
          },
          "Smoothing without progress.")
      .def("is_smoothed", &TPS::is_smoothed)
      .def_property_readonly("s_mesh", [](const TPS& surface) { return surface.s_mesh; },
                             "A copy of the smoothed mesh, or None before smoothing.")
      .def_property_readonly("smoothing_info",
                             [](const TPS& surface) { return record_to_python(surface.smoothing_info); })
      .def("__repr__", [](const TPS& surface) { return "TPS(" + py::repr(py::str(surface.name)).cast<std::string>() + ")"; });
}

}  // namespace vgr_python
