// The minimal-surface refinement of a smoothed surface or a periodic mesh.
#include <pybind11/eigen.h>
#include <pybind11/stl.h>

#include "python/common/callbacks.hpp"
#include "python/common/records.hpp"
#include "python/vgr_v2/bindings.hpp"
#include "vgr_v2/minimal_surface.hpp"
#include "vgr_v2/minimal_surface_report.hpp"
#include "vgr_v2/tps.hpp"

namespace py = pybind11;

namespace vgr_python {
namespace {

// Both overloads below pass their nine settings through here by position. Neighbouring parameters
// convert into each other silently, so swapping edge_flips and tangential_sweeps, or
// max_iterations and target_faces, would still compile and set the wrong fields. Keep this order
// equal to that of the calls.
vgr_v2::MinimalSurfaceOptions options_of(double area_tolerance, int max_iterations, std::int64_t target_faces,
                                         double tangential_relaxation, bool edge_flips, bool tangential_sweeps,
                                         double volume_change, bool free_volume, std::int64_t adaptive_faces) {
  // Starts from the struct's own defaults, so an option added there but not assigned here keeps
  // its default and cannot be set from Python.
  vgr_v2::MinimalSurfaceOptions options;
  options.area_tolerance = area_tolerance;
  options.max_iterations = max_iterations;
  options.target_faces = target_faces;
  options.tangential_relaxation = tangential_relaxation;
  options.edge_flips = edge_flips;
  options.tangential_sweeps = tangential_sweeps;
  options.volume_change = volume_change;
  options.free_volume = free_volume;
  options.adaptive_faces = adaptive_faces;
  return options;
}

// (record dict, refined cell mesh, refined PeriodicMesh).
template <typename Source>
py::tuple refine(const Source& source, const vgr_v2::MinimalSurfaceOptions& options, const py::object& progress_callback,
                 const py::object& cancelled) {
  // Both wrappers start from Python objects, so they are made before the GIL is released, and they
  // are destroyed after it is taken back.
  const auto progress = progress_from_python(progress_callback);
  const auto query = cancellation_from_python(cancelled);
  // The optional allows the declaration to stand outside the block without constructing a result
  // first. If the engine throws, the exception leaves this function before the optional is
  // dereferenced.
  std::optional<vgr_v2::MinimalSurfaceResult> result;
  {
    // The source is a reference to the object the caller holds in Python, and other Python threads
    // run during the refinement, so they must not change it meanwhile.
    py::gil_scoped_release released;
    // The type of Source, TPS or PeriodicMesh, selects the engine's overload at compile time.
    result = vgr_v2::refine_minimal_surface(source, options, progress, query);
  }
  // The mesh and the periodic mesh are moved out, which is fine because the result is a local that
  // ends here.
  return py::make_tuple(record_to_python(result->record), std::move(result->mesh), std::move(result->periodic));
}

}  // namespace

// Registers two overloads under one Python name. pybind11 tries them in the order of registration
// and takes the first whose arguments convert, so the type of the first argument decides.
void bind_minimal_surface(py::module_& m) {
  // The Python defaults are read from a default-constructed options struct, so a new default in
  // C++ reaches both overloads without an edit here. The values are converted during registration,
  // so this local need not outlive the function.
  const vgr_v2::MinimalSurfaceOptions defaults;
  const char* doc =
      "Refines a smoothed TPS (or a PeriodicMesh) to the minimal surface of its cell and returns "
      "(record, mesh, periodic_mesh): the refinement record, the refined mesh cut to the centred cell "
      "and the refined periodic working mesh. The smoothing's own results are not changed. "
      "progress_callback and cancelled as for TPS.smooth.";
  // The first argument's keyword differs between the overloads: surface here, periodic_mesh in the
  // next one. A caller who names it must use the one that fits the type.
  m.def(
      "refine_minimal_surface",
      [](const vgr_v2::TPS& surface, double area_tolerance, int max_iterations, std::int64_t target_faces,
         double tangential_relaxation, bool edge_flips, bool tangential_sweeps, double volume_change,
         bool free_volume, std::int64_t adaptive_faces, const py::object& progress_callback, const py::object& cancelled) {
        return refine(surface, options_of(area_tolerance, max_iterations, target_faces, tangential_relaxation, edge_flips,
                                 tangential_sweeps, volume_change, free_volume, adaptive_faces),
                      progress_callback, cancelled);
      },
      py::arg("surface"), py::arg("area_tolerance") = defaults.area_tolerance,
      py::arg("max_iterations") = defaults.max_iterations, py::arg("target_faces") = defaults.target_faces,
      py::arg("tangential_relaxation") = defaults.tangential_relaxation, py::arg("edge_flips") = defaults.edge_flips,
      py::arg("tangential_sweeps") = defaults.tangential_sweeps, py::arg("volume_change") = defaults.volume_change,
      py::arg("free_volume") = defaults.free_volume, py::arg("adaptive_faces") = defaults.adaptive_faces,
      py::arg("progress_callback") = py::none(), py::arg("cancelled") = py::none(), doc);
  // Repeats the defaults and parameter order of the overload above; a setting added to one must be
  // added to the other, or the same call would behave differently for the two sources.
  m.def(
      "refine_minimal_surface",
      [](const vgr_v2::PeriodicMesh& periodic, double area_tolerance, int max_iterations, std::int64_t target_faces,
         double tangential_relaxation, bool edge_flips, bool tangential_sweeps, double volume_change,
         bool free_volume, std::int64_t adaptive_faces, const py::object& progress_callback, const py::object& cancelled) {
        return refine(periodic,
                      options_of(area_tolerance, max_iterations, target_faces, tangential_relaxation, edge_flips,
                                 tangential_sweeps, volume_change, free_volume, adaptive_faces),
                      progress_callback, cancelled);
      },
      py::arg("periodic_mesh"), py::arg("area_tolerance") = defaults.area_tolerance,
      py::arg("max_iterations") = defaults.max_iterations, py::arg("target_faces") = defaults.target_faces,
      py::arg("tangential_relaxation") = defaults.tangential_relaxation, py::arg("edge_flips") = defaults.edge_flips,
      py::arg("tangential_sweeps") = defaults.tangential_sweeps, py::arg("volume_change") = defaults.volume_change,
      py::arg("free_volume") = defaults.free_volume, py::arg("adaptive_faces") = defaults.adaptive_faces,
      py::arg("progress_callback") = py::none(), py::arg("cancelled") = py::none(), doc);
  // Accepts the record dict that refine_minimal_surface returns as its first item and converts it
  // back to a C++ record before formatting. The GIL stays held throughout.
  m.def(
      "format_minimal_surface_report",
      [](const py::object& record) { return vgr_v2::format_minimal_surface_report(record_from_python(record)); },
      py::arg("record"), "The plain-text report of a refinement record.");
}

}  // namespace vgr_python
