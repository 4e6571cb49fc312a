/*
 * Exports solids and open surfaces as STEP through _write_checked_step_file, which calls the
 * lambdas given here. Both exports follow one pattern: shapes are transferred while progress
 * climbs to 45, 60 is reported after the write, the read-back geometry is checked, and 100 follows
 * once the target is replaced. The record is filled at the end of the check, so its face counts
 * describe what was read back. The exports differ in STEP model type and in the surface types they
 * accept.
 */
#include "vgr_app/cad/nurbs/step_writers.hpp"

#include <BRepCheck_Analyzer.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_StepModelType.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>

#include <stdexcept>

#include "vgr_app/cad/nurbs/face_types.hpp"
#include "vgr_app/cad/nurbs/occt_failure.hpp"
#include "vgr_app/cad/nurbs/step_file.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {
namespace {

// The callback may be empty, which is also the default of both exports.
void report(const vgr_v2::ProgressCallback& progress, int value) {
  if (progress) progress(value);
}

// Transfers every shape with `mode`; progress round(45 i / n) after shape i.
template <typename Shape>
void transfer_all(STEPControl_Writer& writer, const std::vector<Shape>& shapes, STEPControl_StepModelType mode,
                  const std::string& failed, const vgr_v2::ProgressCallback& progress) {
  const auto n = static_cast<double>(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    // The status is tested for each shape, so the first failed transfer stops the export before
    // anything is written.
    const IFSelect_ReturnStatus status =
        _with_occt_failure_as(failed, [&] { return writer.Transfer(shapes[i], mode); });
    if (status != IFSelect_RetDone) throw std::runtime_error(failed);
    // With two shapes the first gives 22.5, which rounds to the even 22, and the second gives 45.
    // An empty list never gets to the division.
    report(progress, static_cast<int>(vgr_v2::round_half_even(45.0 * static_cast<double>(i + 1) / n)));
  }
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
  // The lambdas hold record and cad_model by reference; this works because all of them have run
  // when the call returns.
  _write_checked_step_file(
      output_path,
      [&](STEPControl_Writer& writer) {
        transfer_all(writer, cad_model.solids, STEPControl_ManifoldSolidBrep,
                     "OpenCascade could not transfer the NURBS Solid.", progress_callback);
      },
      [&] { report(progress_callback, 60); },
      [&](const TopoDS_Shape& shape) {
        std::int64_t solids = 0;
        // Each solid is checked by itself and counted on the way, so one invalid solid is enough
        // to refuse the file.
        for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
          if (!is_valid(solid.Current())) throw std::runtime_error("NURBS STEP verification found an invalid solid.");
          ++solids;
        }
        // The counts must be equal, so an additional solid is refused as well as a lost one.
        if (solids != static_cast<std::int64_t>(cad_model.solids.size())) {
          throw std::runtime_error("NURBS STEP verification found missing solids.");
        }
        const BSplineFaceCount faces = _count_b_spline_faces(shape);
        const std::int64_t offsets = _count_exact_offset_faces(shape);
        const std::int64_t planes = _count_planar_faces(shape);
        // Offset and planar faces count only if the model itself claims to have some. With 10
        // B-spline and 2 offset faces in a model that has offsets, 12 equals 12 and passes; one
        // unexpected plane makes it 12 against 13 and the export fails.
        const std::int64_t supported = faces.b_spline_faces + (cad_model.exact_offset_face_count != 0 ? offsets : 0) +
                                       (cad_model.planar_face_count != 0 ? planes : 0);
        // Zero faces need their own test, since 0 equals 0 would pass the comparison.
        if (faces.faces == 0 || supported != faces.faces) {
          throw std::runtime_error("NURBS STEP verification found unsupported surface patches.");
        }
        record["solid_count"] = solids;
        record["nurbs_patch_count"] = faces.faces;
        record["b_spline_face_count"] = faces.b_spline_faces;
        record["exact_offset_face_count"] = offsets;
        record["planar_face_count"] = planes;
        // A constant, because an invalid solid has already thrown by this point.
        record["brep_valid"] = true;
      },
      {"OpenCascade could not write the NURBS STEP file.", "The written NURBS STEP file could not be read back."});
  report(progress_callback, 100);
  return record;
}

vgr_v2::Record export_nurbs_surface_step(const NurbsSurfaceCadModel& cad_model,
                                         const std::filesystem::path& output_path,
                                         const vgr_v2::ProgressCallback& progress_callback) {
  vgr_v2::Record record;
  _write_checked_step_file(
      output_path,
      [&](STEPControl_Writer& writer) {
        transfer_all(writer, cad_model.shapes, STEPControl_ShellBasedSurfaceModel,
                     "OpenCascade could not transfer the NURBS Surface.", progress_callback);
      },
      [&] { report(progress_callback, 60); },
      [&](const TopoDS_Shape& shape) {
        if (shape.IsNull() || !is_valid(shape)) {
          throw std::runtime_error("NURBS Surface STEP verification found invalid geometry.");
        }
        // An open surface must not come back as a solid, so finding a single one is enough to
        // refuse the file.
        if (TopExp_Explorer(shape, TopAbs_SOLID).More()) {
          throw std::runtime_error("NURBS Surface STEP unexpectedly contains a solid.");
        }
        const BSplineFaceCount faces = _count_b_spline_faces(shape);
        if (faces.faces == 0 || faces.b_spline_faces != faces.faces) {
          throw std::runtime_error("NURBS Surface STEP verification found non-B-Spline patches.");
        }
        // Taken from the model in memory, unlike the two face counts below, which come from the
        // file.
        record["surface_count"] = static_cast<std::int64_t>(cad_model.shapes.size());
        record["nurbs_patch_count"] = faces.faces;
        record["b_spline_face_count"] = faces.b_spline_faces;
        record["brep_valid"] = true;
      },
      {"OpenCascade could not write the NURBS Surface STEP file.",
       "The written NURBS Surface STEP file could not be read back."});
  report(progress_callback, 100);
  return record;
}

}  // namespace vgr_app
