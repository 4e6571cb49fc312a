// The NURBS solid and its inversion, their STEP writer, the one thickness job
// (every method, the NURBS one from a surface model or ring data), the
// volume-fraction search and the 3MF writer. A NurbsCadModel is read-only
// like the surface model: counts and boundaries are read, the OpenCASCADE
// solids stay inside; display meshes cross as copies.
#include <pybind11/eigen.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "python/common/callbacks.hpp"
#include "python/common/records.hpp"
#include "python/vgr_app/bindings.hpp"
#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cad/nurbs/nurbs_inversion.hpp"
#include "vgr_app/cad/nurbs/nurbs_solid.hpp"
#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_app/cad/nurbs/step_writers.hpp"
#include "vgr_app/documents/three_mf_export.hpp"
#include "vgr_app/solids/thickness_job.hpp"
#include "vgr_app/solids/volume_fraction_search.hpp"

namespace py = pybind11;
using vgr_app::NurbsCadModel;
using vgr_app::NurbsSurfaceCadModel;
using vgr_app::PeriodicPatchSource;

namespace vgr_python {
namespace {

using vgr_app::CELL_LOWER;
using vgr_app::CELL_UPPER;

// As for the surface model: shared as mutable in type only. Model arguments
// that are dereferenced refuse None (a TypeError) instead of passing a null
// holder.
using SolidModelHolder = std::shared_ptr<NurbsCadModel>;
using SurfaceModelHolder = std::shared_ptr<NurbsSurfaceCadModel>;

// Shares the model with Python instead of copying it. The const is cast away because the
// registered holder is a shared_ptr to a non-const model; the binding offers no setters, so the
// model stays unchanged. A null model becomes None.
py::object model_to_python(const std::shared_ptr<const NurbsCadModel>& model) {
  if (!model) return py::none();
  return py::cast(std::const_pointer_cast<NurbsCadModel>(model));
}

// Builds the (mesh, model, info) tuple of the NURBS generators. The result is taken by value so
// that the mesh can be moved out of it. It creates Python objects, so the caller must hold the
// GIL.
py::tuple result_to_python(vgr_app::NurbsSolidResult result) {
  return py::make_tuple(std::move(result.mesh), model_to_python(result.model), record_to_python(result.info));
}

// The order here is (mesh, info, model), unlike result_to_python, and Python callers unpack by
// position. A result without a CAD model gives None in the last place. Needs the GIL as well.
py::tuple solid_to_python(vgr_app::SolidResult result) {
  return py::make_tuple(std::move(result.mesh), record_to_python(result.info), model_to_python(result.cad_model));
}

// Gathers the flat Python arguments into the translation that the thickness job and the
// volume-fraction search both take, so the two bindings read counts, offset and centered alike.
vgr_app::TranslationState translation_of(const std::array<int, 3>& counts, const std::array<double, 3>& offset,
                                         bool centered) {
  vgr_app::TranslationState translation;
  translation.counts = counts;
  translation.offset = offset;
  translation.centered = centered;
  return translation;
}

// Matches the exact lower-case names; any other text, the empty one included, throws
// std::invalid_argument, which Python sees as a ValueError.
vgr_app::ThreeMfObjectType object_type_of(const std::string& name) {
  if (name == "model") return vgr_app::ThreeMfObjectType::model;
  if (name == "surface") return vgr_app::ThreeMfObjectType::surface;
  throw std::invalid_argument("3MF object type must be \"model\" or \"surface\".");
}

// The way back from object_type_of: the names given by read_3mf are accepted by write_3mf.
const char* object_type_name(vgr_app::ThreeMfObjectType type) {
  return type == vgr_app::ThreeMfObjectType::surface ? "surface" : "model";
}

}  // namespace

// The generators below share one pattern. Python arguments and callables are converted while the
// GIL is held, the engine runs in an inner scope with the GIL released, and the result becomes
// Python objects only after that scope has closed. Keep this order when adding a binding: touching
// a Python object inside the inner scope is undefined unless the GIL is taken again.
void bind_nurbs_solid(py::module_& m) {
  // No constructor is bound, so Python gets instances only from the functions of the module. The
  // component previews are returned by value, so each read of that property makes a fresh copy.
  py::class_<NurbsCadModel, SolidModelHolder>(m, "NurbsCadModel",
                                              "The closed CAD solids of a NURBS solid or inversion; read-only.")
      .def_property_readonly("solid_count", [](const NurbsCadModel& model) { return model.solids.size(); })
      .def_readonly("patch_count", &NurbsCadModel::patch_count)
      .def_readonly("b_spline_face_count", &NurbsCadModel::b_spline_face_count)
      .def_readonly("construction_mesh_faces", &NurbsCadModel::construction_mesh_faces)
      .def_readonly("exact_offset_face_count", &NurbsCadModel::exact_offset_face_count)
      .def_readonly("planar_face_count", &NurbsCadModel::planar_face_count)
      .def_readonly("patch_boundaries", &NurbsCadModel::patch_boundaries)
      .def_property_readonly("source_surface",
                             [](const NurbsCadModel& model) -> py::object {
                               // None when the model keeps no source surface. Otherwise the
                               // surface is shared, not copied, and stays alive for as long as
                               // Python holds it, even after the solid model is gone. Its Python
                               // class is not registered in this function and must exist by the
                               // time the property is read.
                               if (!model.source_surface) return py::none();
                               return py::cast(std::const_pointer_cast<NurbsSurfaceCadModel>(model.source_surface));
                             })
      .def_property_readonly("component_previews",
                             [](const NurbsCadModel& model) { return model.component_previews; });

  m.attr("NURBS_OFFSET_FAILURE_PREFIX") = vgr_app::NURBS_OFFSET_FAILURE_PREFIX;
  // periodic_source has no default and must be passed, though it may be None. For the bounds,
  // leaving them out and passing None differ: left out they are the cell box, while None reaches
  // the engine as an empty optional.
  m.def(
      "generate_nurbs_surface_solid",
      [](const vgr_v2::TriangleMesh& mid_surface, double thickness_mm,
         const std::optional<PeriodicPatchSource>& periodic_source, const vgr_v2::CellMatrix& cell_matrix,
         const std::optional<vgr_app::FractionalBound>& fractional_lower,
         const std::optional<vgr_app::FractionalBound>& fractional_upper, const py::object& progress_callback,
         const std::optional<SurfaceModelHolder>& surface_model, const py::object& cancelled) {
        // Both wrappers take references to Python objects, so they are made before the GIL is
        // released. Each takes the GIL again by itself when the engine calls it.
        const auto progress = progress_from_python(progress_callback);
        const auto query = cancellation_from_python(cancelled);
        // Declared outside the inner scope so that it outlives the release of the GIL and can be
        // converted afterwards.
        vgr_app::NurbsSolidResult result;
        {
          // Lets other Python threads run during the long computation. When the engine or a
          // callback throws, unwinding this scope takes the GIL back before pybind11 turns the
          // exception into a Python one.
          py::gil_scoped_release released;
          // The periodic source goes in as a plain pointer into the binding's own argument, null
          // for None; it is valid until this call returns. The surface model goes in as a shared
          // pointer, also null for None.
          result = vgr_app::generate_nurbs_surface_solid(
              mid_surface, thickness_mm, periodic_source ? &*periodic_source : nullptr, cell_matrix,
              fractional_lower, fractional_upper, progress, surface_model ? *surface_model : nullptr, query);
        }
        return result_to_python(std::move(result));
      },
      py::arg("mid_surface"), py::arg("thickness_mm"), py::arg("periodic_source"), py::arg("cell_matrix"),
      py::arg("fractional_lower") = std::optional(CELL_LOWER), py::arg("fractional_upper") = std::optional(CELL_UPPER),
      py::arg("progress_callback") = py::none(), py::arg("surface_model") = py::none(),
      py::arg("cancelled") = py::none(),
      "The NURBS solid of wall thickness thickness_mm: the symmetric CAD offset of surface_model, or of the NURBS "
      "Surface fitted first from the Cartesian midsurface and its ring atlas; returns (display TriangleMesh, "
      "NurbsCadModel, info dict).");
  // Starts from a finished solid model and does not build one. The bounds are plain values here,
  // so None is not accepted for them as it is in generate_nurbs_surface_solid.
  m.def(
      "generate_nurbs_inversion",
      [](const SolidModelHolder& cad_model, double thickness_mm, const vgr_v2::CellMatrix& cell_matrix,
         const vgr_app::FractionalBound& fractional_lower, const vgr_app::FractionalBound& fractional_upper,
         const py::object& progress_callback, const py::object& cancelled) {
        const auto progress = progress_from_python(progress_callback);
        const auto query = cancellation_from_python(cancelled);
        vgr_app::NurbsSolidResult result;
        {
          py::gil_scoped_release released;
          result = vgr_app::generate_nurbs_inversion(cad_model, thickness_mm, cell_matrix, fractional_lower,
                                                     fractional_upper, progress, query);
        }
        return result_to_python(std::move(result));
      },
      py::arg("cad_model").none(false), py::arg("thickness_mm"), py::arg("cell_matrix"),
      py::arg("fractional_lower") = CELL_LOWER,
      py::arg("fractional_upper") = CELL_UPPER, py::arg("progress_callback") = py::none(),
      py::arg("cancelled") = py::none(),
      "The window's parallelepiped minus the NURBS solid by an exact Boolean cut; returns (display TriangleMesh, "
      "NurbsCadModel with one part per solid, info dict).");
  m.def(
      "nurbs_component_model",
      [](const SolidModelHolder& cad_model, int component_index) {
        // The dereference relies on none(false) below, which turns None away before the body runs.
        // The call takes no callbacks and keeps the GIL throughout.
        return model_to_python(vgr_app::nurbs_component_model(*cad_model, component_index));
      },
      py::arg("cad_model").none(false), py::arg("component_index"),
      "A one-solid model of part component_index of an inversion model; IndexError outside the parts.");
  // There is no cancelled argument, so no cancellation query checks for Ctrl+C while the file is
  // written. An exception raised by the progress callback still propagates out of the call.
  m.def(
      "export_nurbs_step",
      [](const SolidModelHolder& cad_model, const std::filesystem::path& output_path,
         const py::object& progress_callback) {
        const auto progress = progress_from_python(progress_callback);
        vgr_v2::Record record;
        {
          py::gil_scoped_release released;
          // The model is used without the GIL, but the argument's shared pointer keeps it alive
          // even if another thread drops its last Python reference meanwhile.
          record = vgr_app::export_nurbs_step(*cad_model, output_path, progress);
        }
        return record_to_python(record);
      },
      py::arg("cad_model").none(false), py::arg("output_path"), py::arg("progress_callback") = py::none(),
      "Writes the NURBS solids as STEP, read back and verified before the file replaces output_path; returns the "
      "record.");

  // This query and the next are bound directly, without a wrapper: they take no callbacks and run
  // with the GIL held.
  m.def("available_solid_methods", &vgr_app::available_solid_methods,
        "The method keys generate_thickness_solid runs, in table order.");
  m.def("solid_method_supports_inversion", &vgr_app::solid_method_supports_inversion, py::arg("method"));
  // Turns one flat argument list into the three structures of the thickness job: settings,
  // translation and NURBS source. With the defaults it makes a Mesh Solidification of a single
  // centred cell, not inverted.
  m.def(
      "generate_thickness_solid",
      [](const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix, double thickness_mm,
         const std::string& method, bool inversion, const std::array<int, 3>& counts,
         const std::array<double, 3>& offset, bool centered, const std::optional<SurfaceModelHolder>& surface_model,
         const std::optional<PeriodicPatchSource>& periodic_source, const py::object& progress_callback,
         const py::object& cancelled) {
        const auto progress = progress_from_python(progress_callback);
        const auto query = cancellation_from_python(cancelled);
        // Filled by position, so the order must follow the members of ThicknessSettings.
        const vgr_app::ThicknessSettings settings{thickness_mm, method, inversion};
        const vgr_app::TranslationState translation = translation_of(counts, offset, centered);
        // Starts empty, and an argument given as None leaves its member so. The surface model is
        // shared, whereas the periodic source is only pointed to: nurbs must not outlive this
        // call, because the pointer leads into the binding's argument.
        vgr_app::NurbsSolidSource nurbs;
        if (surface_model) nurbs.surface_model = *surface_model;
        if (periodic_source) nurbs.periodic_source = &*periodic_source;
        vgr_app::SolidResult result;
        {
          py::gil_scoped_release released;
          result = vgr_app::generate_thickness_solid(mesh, cell_matrix, translation, settings, nurbs, progress, query);
        }
        // Past the inner scope, so the GIL is held again for building the tuple.
        return solid_to_python(std::move(result));
      },
      py::arg("mesh"), py::arg("cell_matrix"), py::arg("thickness_mm"),
      py::arg("method") = std::string(vgr_app::MESH_SOLIDIFICATION), py::arg("inversion") = false,
      py::arg("counts") = std::array<int, 3>{1, 1, 1}, py::arg("offset") = std::array<double, 3>{0.0, 0.0, 0.0},
      py::arg("centered") = true, py::arg("surface_model") = py::none(), py::arg("periodic_source") = py::none(),
      py::arg("progress_callback") = py::none(), py::arg("cancelled") = py::none(),
      "The solid of one smoothed cell (s_mesh) over counts output cells shifted by the fractional offset, by the "
      "method key; the NURBS method uses surface_model as it is, else fits one from periodic_source. Returns "
      "(solid TriangleMesh, info dict, NurbsCadModel or None).");
  m.attr("VOLUME_FRACTION_TOLERANCE") = vgr_app::VOLUME_FRACTION_TOLERANCE;
  // Takes no method key and no NURBS source, as the search works with Mesh Solidification alone.
  // The target is a fraction and not a percentage: 0.25 asks for a quarter of the cell.
  m.def(
      "find_thickness_for_volume_fraction",
      [](const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix, double target_volume_fraction,
         bool inversion, const std::array<int, 3>& counts, const std::array<double, 3>& offset, bool centered,
         const py::object& progress_callback, const py::object& cancelled) {
        const auto progress = progress_from_python(progress_callback);
        const auto query = cancellation_from_python(cancelled);
        const vgr_app::TranslationState translation = translation_of(counts, offset, centered);
        // Holds three separate parts: the thickness found, the solid made with it and the record
        // of the search.
        vgr_app::VolumeFractionSearchResult result;
        {
          py::gil_scoped_release released;
          result = vgr_app::find_thickness_for_volume_fraction(mesh, cell_matrix, translation,
                                                               target_volume_fraction, inversion, progress, query);
        }
        // The order in which these arguments are evaluated is not fixed by the language. That does
        // no harm, since only the solid is moved from, and the thickness and the search record are
        // other members. The solid is itself a tuple, nested as the second element.
        return py::make_tuple(result.thickness_mm, solid_to_python(std::move(result.solid)),
                              record_to_python(result.info));
      },
      py::arg("mesh"), py::arg("cell_matrix"), py::arg("target_volume_fraction"), py::arg("inversion") = false,
      py::arg("counts") = std::array<int, 3>{1, 1, 1}, py::arg("offset") = std::array<double, 3>{0.0, 0.0, 0.0},
      py::arg("centered") = true, py::arg("progress_callback") = py::none(), py::arg("cancelled") = py::none(),
      "The Mesh Solidification thickness whose solid (or inversion) fills the target fraction of the translated "
      "unit cell; returns (thickness_mm, (solid TriangleMesh, info dict, None), search dict).");

  // The list is converted completely before the writer starts, so a bad entry anywhere in it
  // raises an error while the target is still untouched. Each entry must be a real tuple; a list
  // of the same values is refused with a TypeError.
  m.def(
      "write_3mf",
      [](const std::filesystem::path& target, const std::vector<py::tuple>& objects) {
        std::vector<vgr_app::ThreeMfObject> converted;
        converted.reserve(objects.size());
        for (const py::tuple& object : objects) {
          // Checked before indexing, because object[0] and object[1] need to exist; an empty tuple
          // or one of four elements ends as a ValueError.
          if (object.size() != 2 && object.size() != 3)
            throw std::invalid_argument("A 3MF object is (name, mesh) or (name, mesh, type).");
          vgr_app::ThreeMfObject item;
          item.name = object[0].cast<std::string>();
          // Casting to a value copies the mesh. The writer then works on its own data without the
          // GIL, and another Python thread cannot change it midway.
          item.mesh = object[1].cast<vgr_v2::TriangleMesh>();
          // A pair leaves the type at the default of ThreeMfObject.
          if (object.size() == 3) item.type = object_type_of(object[2].cast<std::string>());
          converted.push_back(std::move(item));
        }
        vgr_app::ThreeMfExport written;
        {
          py::gil_scoped_release released;
          // Only C++ data is read here, as the tuples were unpacked above; that is what allows
          // releasing the GIL.
          written = vgr_app::write_3mf(target, converted);
        }
        py::dict record;
        record["object_count"] = written.object_count;
        record["triangle_count"] = written.triangle_count;
        record["byte_count"] = written.byte_count;
        return record;
      },
      py::arg("target"), py::arg("objects"),
      "Writes the objects, each (name, TriangleMesh) or (name, TriangleMesh, \"model\" | \"surface\"), as one 3MF "
      "package in millimetres; returns {object_count, triangle_count, byte_count}.");
  // The file is read into C++ objects without the GIL, and the Python list and dicts are built
  // from them afterwards.
  m.def(
      "read_3mf",
      [](const std::filesystem::path& path) {
        vgr_app::ThreeMfModel model;
        {
          py::gil_scoped_release released;
          model = vgr_app::read_3mf(path);
        }
        py::list objects;
        // A non-const reference, so that the mesh can be moved out of the model below.
        for (auto& object : model.objects) {
          py::dict item;
          item["name"] = object.name;
          item["type"] = object_type_name(object.type);
          // Moved to spare a copy of a possibly large mesh. The object's mesh must not be read
          // after this line; the flag taken next is a member of its own and is unaffected.
          item["mesh"] = std::move(object.mesh);
          item["manifold_and_oriented"] = object.manifold_and_oriented;
          objects.append(std::move(item));
        }
        py::dict record;
        // The unit is reported as a flag and the meshes are passed on as read_3mf returned them,
        // so a caller that needs millimetres has to look at it.
        record["millimetres"] = model.millimetres;
        record["objects"] = std::move(objects);
        record["build_item_count"] = model.build_item_count;
        return record;
      },
      py::arg("path"), "Reads a 3MF file: {millimetres, objects [{name, type, mesh, manifold_and_oriented}], "
                       "build_item_count}.");
}

}  // namespace vgr_python
