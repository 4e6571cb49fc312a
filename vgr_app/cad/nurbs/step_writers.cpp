#include "vgr_app/cad/nurbs/step_writers.hpp"

#include <BRepCheck_Analyzer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vgr_app/cad/nurbs/face_types.hpp"
#include "vgr_app/cad/nurbs/occt_failure.hpp"
#include "vgr_app/cad/step_io.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {
namespace {

// The callback may be empty, which is also the default of both exports.
void report(const vgr_v2::ProgressCallback& progress, int value) {
  if (progress) progress(value);
}

struct StepMessages {
  std::string transfer_failed;
  std::string write_failed;
  std::string read_back_failed;
};

// Writes `shapes` as `mode` to a temporary sibling of `target` (progress
// round(45 i / n) after shape i, 60 once written), reads it back with the
// reader's usual shape healing and hands the shape to `verify`; the target
// is replaced only when `verify` returns.
template <typename Shape>
void write_checked_step(const std::filesystem::path& target, const std::vector<Shape>& shapes,
                        StepRepresentation mode, StepUncertainty uncertainty, const StepMessages& messages,
                        const vgr_v2::ProgressCallback& progress,
                        const std::function<void(const TopoDS_Shape&)>& verify) {
  const std::vector<TopoDS_Shape> written(shapes.begin(), shapes.end());
  const auto n = static_cast<double>(written.size());
  write_step_file_atomically(target, [&](const std::filesystem::path& path) {
    write_step_shapes(
        written, mode, path, messages.transfer_failed, messages.write_failed,
        [&](std::size_t i) {
          report(progress, static_cast<int>(vgr_v2::round_half_even(45.0 * static_cast<double>(i + 1) / n)));
        },
        nullptr, true, uncertainty);
    report(progress, 60);
    verify(read_step_shape(path, messages.read_back_failed));
  });
}

// An invalid shape only gives false, so each caller words its own error.
bool is_valid(const TopoDS_Shape& shape) {
  return _with_occt_failure_as("OpenCascade could not check the read-back STEP geometry.",
                               [&] { return BRepCheck_Analyzer(shape).IsValid() == Standard_True; });
}

}  // namespace

vgr_v2::Record export_nurbs_step(const NurbsCadModel& cad_model, const std::filesystem::path& output_path,
                                 const vgr_v2::ProgressCallback& progress_callback) {
  vgr_v2::Record record;
  // The offset faces of a solid meet their neighbours within edge tolerances
  // of a few hundredths of a millimetre (offsets of patches that meet at a
  // slight angle), next to faces smaller than that. A file declaring the
  // average tolerance reads back with some of those small faces' wires
  // badly oriented; declaring the greatest, the reader's healing works at a
  // precision that covers every gap the solid closes, and they stay valid.
  write_checked_step(
      output_path, cad_model.solids, StepRepresentation::manifold_solid_brep, StepUncertainty::greatest_tolerance,
      {"OpenCascade could not transfer the NURBS Solid.", "OpenCascade could not write the NURBS STEP file.",
       "The written NURBS STEP file could not be read back."},
      progress_callback,
      [&](const TopoDS_Shape& shape) {
        std::int64_t solids = 0;
        for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
          if (!is_valid(solid.Current())) throw std::runtime_error("NURBS STEP verification found an invalid solid.");
          ++solids;
        }
        if (solids != static_cast<std::int64_t>(cad_model.solids.size())) {
          throw std::runtime_error("NURBS STEP verification found missing solids.");
        }
        const BSplineFaceCount faces = _count_b_spline_faces(shape);
        const std::int64_t offsets = _count_exact_offset_faces(shape);
        const std::int64_t planes = _count_planar_faces(shape);
        const std::int64_t supported = faces.b_spline_faces + (cad_model.exact_offset_face_count != 0 ? offsets : 0) +
                                       (cad_model.planar_face_count != 0 ? planes : 0);
        if (faces.faces == 0 || supported != faces.faces) {
          throw std::runtime_error("NURBS STEP verification found unsupported surface patches.");
        }
        record["solid_count"] = solids;
        record["nurbs_patch_count"] = faces.faces;
        record["b_spline_face_count"] = faces.b_spline_faces;
        record["exact_offset_face_count"] = offsets;
        record["planar_face_count"] = planes;
        record["brep_valid"] = true;
      });
  report(progress_callback, 100);
  return record;
}

vgr_v2::Record export_nurbs_surface_step(const NurbsSurfaceCadModel& cad_model,
                                         const std::filesystem::path& output_path,
                                         const vgr_v2::ProgressCallback& progress_callback) {
  vgr_v2::Record record;
  write_checked_step(
      output_path, cad_model.shapes, StepRepresentation::shell_based_surface_model,
      StepUncertainty::average_tolerance,
      {"OpenCascade could not transfer the NURBS Surface.", "OpenCascade could not write the NURBS Surface STEP file.",
       "The written NURBS Surface STEP file could not be read back."},
      progress_callback,
      [&](const TopoDS_Shape& shape) {
        if (shape.IsNull() || !is_valid(shape)) {
          throw std::runtime_error("NURBS Surface STEP verification found invalid geometry.");
        }
        if (TopExp_Explorer(shape, TopAbs_SOLID).More()) {
          throw std::runtime_error("NURBS Surface STEP unexpectedly contains a solid.");
        }
        const BSplineFaceCount faces = _count_b_spline_faces(shape);
        if (faces.faces == 0 || faces.b_spline_faces != faces.faces) {
          throw std::runtime_error("NURBS Surface STEP verification found non-B-Spline patches.");
        }
        record["surface_count"] = static_cast<std::int64_t>(cad_model.shapes.size());
        record["nurbs_patch_count"] = faces.faces;
        record["b_spline_face_count"] = faces.b_spline_faces;
        record["brep_valid"] = true;
      });
  report(progress_callback, 100);
  return record;
}

}  // namespace vgr_app
