// The NURBS Surface: the ring atlas of a smoothed surface, the fit of a
// midsurface into sewn B-Spline patches, its re-placement over cells, and the
// open surface STEP writer. Models are read-only (a fit's result never
// changes): their arrays read as read-only numpy views that keep the model
// alive, the preview as a copy; the OpenCASCADE shapes stay inside.
#include <pybind11/eigen.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <memory>
#include <optional>

#include "python/common/callbacks.hpp"
#include "python/common/records.hpp"
#include "python/vgr_app/bindings.hpp"
#include "vgr_app/cad/nurbs/nurbs_surface.hpp"
#include "vgr_app/cad/nurbs/occt_messages.hpp"
#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_app/cad/nurbs/step_writers.hpp"
#include "vgr_app/cad/nurbs/surface_transform.hpp"
#include "vgr_v2/parser.hpp"

namespace py = pybind11;
using vgr_app::NurbsSurfaceCadModel;
using vgr_app::PeriodicPatchSource;

namespace vgr_python {
namespace {

using vgr_app::CELL_LOWER;
using vgr_app::CELL_UPPER;

// pybind11 holds no pointer to const: the model is shared as mutable in
// type only, and no binding changes it.
using ModelHolder = std::shared_ptr<NurbsSurfaceCadModel>;

// A null pointer becomes None, so a model without a canonical model reads as None in Python. The
// const cast keeps the same control block: Python and C++ then share ownership of one object, and
// nothing in it is copied. Other holders may share that object, so a binding added later must not
// write through the pointer.
py::object model_to_python(const vgr_app::NurbsSurfaceCadModelPtr& model) {
  if (!model) return py::none();
  return py::cast(std::const_pointer_cast<NurbsSurfaceCadModel>(model));
}

// Builds Python objects, so the GIL must be held again: callers reach it after their release block
// has ended. It takes the result by value, which lets them hand over their local and lets the
// preview move into the tuple instead of being copied.
py::tuple result_to_python(vgr_app::NurbsSurfaceResult result) {
  // Each argument reads a different member, so the unspecified order in which C++ evaluates them
  // cannot hand a moved-from value to a later one.
  return py::make_tuple(std::move(result.preview), model_to_python(result.model), record_to_python(result.info));
}

}  // namespace

// Default argument values are converted to Python objects while this function runs, once at
// import, not at each call.
void bind_nurbs_surface(py::module_& m) {
  // OpenCASCADE's algorithms print to standard output unless silenced.
  vgr_app::_silence_occt_messages();

  // No constructor is bound here: Python gets an atlas from periodic_patch_source and passes it on
  // as periodic_source of generate_nurbs_surface.
  py::class_<PeriodicPatchSource>(m, "PeriodicPatchSource",
                                  "The smoothed periodic ring atlas of a surface (a copy taken after smoothing).")
      .def_readonly("vertices", &PeriodicPatchSource::vertices)
      .def_readonly("faces", &PeriodicPatchSource::faces)
      .def_readonly("shifts", &PeriodicPatchSource::shifts)
      .def_readonly("regions", &PeriodicPatchSource::regions);
  // A None from here can go straight into generate_nurbs_surface, whose periodic_source is
  // optional. The GIL stays held during this call, unlike in the fits below.
  m.def("periodic_patch_source", &vgr_app::periodic_patch_source, py::arg("surface"),
        "The ring atlas of a smoothed surface, or None when it was never smoothed or its rings carry no numbers.");

  // The shared_ptr holder lets a model outlive the tuple it came in and be shared as the canonical
  // model of another. Reading preview or info builds a new Python object each time, so a loop
  // should read them once and keep the result; changing that object leaves the model as it was.
  py::class_<NurbsSurfaceCadModel, ModelHolder>(m, "NurbsSurfaceCadModel",
                                                "An open NURBS Surface of sewn B-Spline patches; read-only.")
      .def_property_readonly("shape_count",
                             [](const NurbsSurfaceCadModel& model) { return model.shapes.size(); })
      .def_readonly("patch_count", &NurbsSurfaceCadModel::patch_count)
      .def_readonly("b_spline_face_count", &NurbsSurfaceCadModel::b_spline_face_count)
      .def_readonly("construction_mesh_faces", &NurbsSurfaceCadModel::construction_mesh_faces)
      .def_readonly("patch_boundaries", &NurbsSurfaceCadModel::patch_boundaries)
      .def_property_readonly("preview", [](const NurbsSurfaceCadModel& model) { return model.preview; })
      .def_property_readonly("info", [](const NurbsSurfaceCadModel& model) { return record_to_python(model.info); })
      .def_readonly("source_fractional_vertices", &NurbsSurfaceCadModel::source_fractional_vertices)
      .def_readonly("source_faces", &NurbsSurfaceCadModel::source_faces)
      .def_readonly("source_patch_ids", &NurbsSurfaceCadModel::source_patch_ids)
      .def_property_readonly("canonical_model",
                             [](const NurbsSurfaceCadModel& model) { return model_to_python(model.canonical_model); })
      .def_readonly("canonical_cell_matrix", &NurbsSurfaceCadModel::canonical_cell_matrix);

  // periodic_source has no default and must be passed, though None is accepted. For the bounds,
  // leaving them out and passing None differ: without them the window runs from CELL_LOWER to
  // CELL_UPPER, while an explicit None arrives as an empty optional, meaning no window.
  m.def(
      "generate_nurbs_surface",
      [](const vgr_v2::TriangleMesh& mid_surface, const std::optional<PeriodicPatchSource>& periodic_source,
         const vgr_v2::CellMatrix& cell_matrix, const std::optional<vgr_app::FractionalBound>& fractional_lower,
         const std::optional<vgr_app::FractionalBound>& fractional_upper, const py::object& progress_callback,
         const std::optional<vgr_v2::IndexVector>& patch_ids) {
        // The callback is a Python object, so it is wrapped while the GIL is still held. The
        // wrapper is declared outside the release block, so it is also destroyed with the GIL
        // held, as dropping a Python reference requires.
        const auto progress = progress_from_python(progress_callback);
        vgr_app::NurbsSurfaceResult result;
        {
          // Other Python threads run during the fit, so nothing in this block may touch a py::
          // object without first taking the GIL back. The destructor takes it back at the closing
          // brace, also when the engine throws.
          py::gil_scoped_release released;
          // An absent optional becomes a null pointer. The pointers lead into the optionals of
          // this call's arguments, so they are valid only until the call returns.
          result = vgr_app::generate_nurbs_surface(mid_surface, periodic_source ? &*periodic_source : nullptr,
                                                   cell_matrix, fractional_lower, fractional_upper, progress,
                                                   patch_ids ? &*patch_ids : nullptr);
        }
        return result_to_python(std::move(result));
      },
      py::arg("mid_surface"), py::arg("periodic_source"), py::arg("cell_matrix"),
      py::arg("fractional_lower") = std::optional(CELL_LOWER), py::arg("fractional_upper") = std::optional(CELL_UPPER),
      py::arg("progress_callback") = py::none(), py::arg("patch_ids") = py::none(),
      "Fits the NURBS Surface of a Cartesian midsurface (the smoothed surface clipped to the window) from its ring "
      "atlas or a stored labelling; returns (preview TriangleMesh, NurbsSurfaceCadModel, info dict). Window bounds "
      "None: the free borders are not split at the window's corners.");
  // Needs no mesh, atlas or patch labels as arguments, since these come from the stored model. The
  // none(false) on the model makes pybind11 refuse None with a TypeError before the lambda runs,
  // which matters because the pointer is dereferenced without a test.
  m.def(
      "rebuild_nurbs_surface_cell",
      [](const ModelHolder& canonical_model, const vgr_v2::CellMatrix& target_cell_matrix,
         const std::optional<vgr_app::FractionalBound>& fractional_lower,
         const std::optional<vgr_app::FractionalBound>& fractional_upper, const py::object& progress_callback) {
        const auto progress = progress_from_python(progress_callback);
        vgr_app::NurbsSurfaceResult result;
        {
          // The holder among the arguments keeps the model alive while the GIL is released, even
          // if another thread drops its own reference.
          py::gil_scoped_release released;
          result = vgr_app::rebuild_nurbs_surface_cell(*canonical_model, target_cell_matrix, fractional_lower,
                                                       fractional_upper, progress);
        }
        return result_to_python(std::move(result));
      },
      py::arg("canonical_model").none(false), py::arg("target_cell_matrix"),
      py::arg("fractional_lower") = std::optional(CELL_LOWER), py::arg("fractional_upper") = std::optional(CELL_UPPER),
      py::arg("progress_callback") = py::none(),
      "Re-fits the canonical model's stored fractional midsurface in another cell with its stored patches.");
  // The window is required here: its bounds are plain values without defaults, not optionals. Each
  // row of fractional_origins places one copy, so the rows (0, 0, 0) and (1, 0, 0) ask for two,
  // one cell apart along the first axis.
  m.def(
      "transform_nurbs_surface",
      [](const ModelHolder& canonical_model, const vgr_v2::CellMatrix& source_cell_matrix,
         const vgr_v2::CellMatrix& target_cell_matrix, const vgr_v2::Points& fractional_origins,
         const vgr_app::FractionalBound& fractional_lower, const vgr_app::FractionalBound& fractional_upper,
         const py::object& progress_callback) {
        const auto progress = progress_from_python(progress_callback);
        vgr_app::NurbsSurfaceResult result;
        {
          py::gil_scoped_release released;
          // The shared pointer itself is passed, not a dereferenced model as in the rebuild, so
          // the engine can share ownership of the canonical model beyond this call.
          result = vgr_app::transform_nurbs_surface(canonical_model, source_cell_matrix, target_cell_matrix,
                                                    fractional_origins, fractional_lower, fractional_upper, progress);
        }
        return result_to_python(std::move(result));
      },
      py::arg("canonical_model").none(false), py::arg("source_cell_matrix"), py::arg("target_cell_matrix"),
      py::arg("fractional_origins"), py::arg("fractional_lower"), py::arg("fractional_upper"),
      py::arg("progress_callback") = py::none(),
      "Copies of the canonical patches at the fractional cell origins (k x 3), trimmed to the window; returns "
      "(preview TriangleMesh, NurbsSurfaceCadModel, info dict).");
  // The filesystem caster included above lets output_path be a str or a path-like object.
  m.def(
      "export_nurbs_surface_step",
      [](const ModelHolder& cad_model, const std::filesystem::path& output_path, const py::object& progress_callback) {
        const auto progress = progress_from_python(progress_callback);
        // A plain C++ record can be filled without the GIL; it becomes a Python dict only after
        // the block.
        vgr_v2::Record record;
        {
          py::gil_scoped_release released;
          record = vgr_app::export_nurbs_surface_step(*cad_model, output_path, progress);
        }
        return record_to_python(record);
      },
      py::arg("cad_model").none(false), py::arg("output_path"), py::arg("progress_callback") = py::none(),
      "Writes the open surface as a STEP shell-based surface model, read back and verified before it replaces "
      "output_path; returns the record.");
  // The limits are copied into the module: assigning to these attributes in Python does not change
  // the limits the engine uses.
  m.attr("MAX_ADAPTIVE_SPLITS") = vgr_app::MAX_ADAPTIVE_SPLITS;
  m.attr("MAX_EXTENDED_ADAPTIVE_PATCHES") = vgr_app::MAX_EXTENDED_ADAPTIVE_PATCHES;
}

}  // namespace vgr_python
