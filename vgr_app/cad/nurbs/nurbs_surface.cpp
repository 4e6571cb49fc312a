/*
 * Turns a triangle midsurface into one sewn B-Spline shell, with a display mesh, boundary lines
 * and an info record. Each triangle carries a patch label, either classified from the ring data or
 * taken from an earlier model. The labels go into the shell builder, and when it reports patches
 * it cannot fill, those are subdivided and the build starts again. The finished shell must pass
 * face-count checks before it is tessellated and measured against the midsurface. The resulting
 * model stores fractional vertices and the final labels, which the rebuild path feeds back through
 * the same fitting function for another cell.
 */
#include "vgr_app/cad/nurbs/nurbs_surface.hpp"

#include <vtkImplicitPolyDataDistance.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "vgr_app/cad/nurbs/edge_fitting.hpp"
#include "vgr_app/cad/nurbs/face_types.hpp"
#include "vgr_app/cad/nurbs/patch_filling.hpp"
#include "vgr_app/cad/nurbs/shape_display.hpp"
#include "vgr_app/view/vtk_polydata.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {

using vgr_v2::Record;
using vgr_v2::TriangleMesh;

namespace {

void report(const vgr_v2::ProgressCallback& progress, int value) {
  if (progress) progress(value);
}

// Bounding-box diagonal, used as the length scale for the display deflection. The floor of 1e-9
// keeps it positive for an empty or single-point mesh.
double extent_of(const vgr_v2::Points& vertices) {
  double extent = 0.0;
  if (vertices.rows() > 0) extent = (vertices.colwise().maxCoeff() - vertices.colwise().minCoeff()).norm();
  return std::max(extent, 1e-9);
}

// Absolute distances of (at most MAX_APPROXIMATION_SAMPLES of) the points to
// the surface behind `distance`, added to the running sums.
void sample_distances(const vgr_v2::Points& points, vtkImplicitPolyDataDistance& distance, double& largest,
                      double& squares, std::int64_t& count) {
  const Eigen::Index n = points.rows();
  const Eigen::Index samples = std::min(n, MAX_APPROXIMATION_SAMPLES);
  for (Eigen::Index k = 0; k < samples; ++k) {
    // Spreads the samples evenly by index and keeps both ends. With n = 40001 and 20000 samples, k
    // = 1 gives 40000 / 19999 = 2 and k = 19999 gives 40000, the last vertex. The multiplication
    // comes before the integer division so that the step's fraction isn't lost.
    const Eigen::Index i =
        n > MAX_APPROXIMATION_SAMPLES ? (k * (n - 1)) / (MAX_APPROXIMATION_SAMPLES - 1) : k;
    double x[3] = {points(i, 0), points(i, 1), points(i, 2)};
    const double d = std::fabs(distance.EvaluateFunction(x));
    largest = std::max(largest, d);
    squares += d * d;
    ++count;
  }
}

}  // namespace

ApproximationError _approximation_error(const TriangleMesh& reference, const TriangleMesh& approximation) {
  double largest = 0.0, squares = 0.0;
  std::int64_t count = 0;
  const auto against = [&](const TriangleMesh& surface, const TriangleMesh& samples) {
    // A side without triangles or without sample points adds nothing, so if both directions are
    // skipped the result is zero for both figures.
    if (surface.face_count() == 0 || samples.vertex_count() == 0) return;
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    distance->SetInput(_surface_polydata(surface));
    sample_distances(samples.vertices, *distance, largest, squares, count);
  };
  // Both directions are needed: a part of the midsurface that the approximation lacks shows up
  // only when the midsurface's vertices are measured against the approximation, and extra area
  // only the other way round. The sums are shared, so the RMS is taken over the samples of both
  // directions together.
  against(reference, approximation);
  against(approximation, reference);
  ApproximationError error;
  error.max_mm = largest;
  error.rms_mm = count > 0 ? std::sqrt(squares / static_cast<double>(count)) : 0.0;
  return error;
}

void _record_shape_counts(Record& info, const TriangleMesh& preview, std::int64_t faces, std::int64_t b_spline_faces,
                          std::size_t boundary_count) {
  info["vertex_count"] = preview.vertex_count();
  info["triangle_count"] = preview.face_count();
  info["nurbs_patch_count"] = faces;
  info["b_spline_face_count"] = b_spline_faces;
  info["patch_edge_count"] = static_cast<std::int64_t>(boundary_count);
}

NurbsSurfaceResult generate_nurbs_surface(const TriangleMesh& mid_surface, const PeriodicPatchSource* periodic_source,
                                          const vgr_v2::CellMatrix& cell_matrix,
                                          const std::optional<FractionalBound>& fractional_lower,
                                          const std::optional<FractionalBound>& fractional_upper,
                                          const vgr_v2::ProgressCallback& progress_callback,
                                          const vgr_v2::IndexVector* patch_ids) {
  const auto start = std::chrono::steady_clock::now();
  if (!periodic_source && !patch_ids) {
    throw std::runtime_error("Periodic ring data is required for NURBS Surface fitting.");
  }
  if (mid_surface.face_count() == 0) throw std::runtime_error("The NURBS midsurface is empty.");

  const double extent = extent_of(mid_surface.vertices);
  const double fit_tolerance = _fit_tolerance(mid_surface.vertices);
  // An extent of 100 mm gives 0.025 mm, unless twice the fit tolerance is larger; the display is
  // not resolved more finely than the fit warrants.
  const double preview_deflection = std::max(extent * 0.00025, 2.0 * fit_tolerance);

  vgr_v2::IndexVector labels;
  if (patch_ids) {
    // Labels are matched to triangles by index, so a different count means they belong to another
    // mesh.
    if (patch_ids->size() != mid_surface.face_count()) {
      throw std::runtime_error("Stored NURBS patch topology does not match the source surface.");
    }
    labels = *patch_ids;
  } else {
    labels = _connected_patch_ids(mid_surface.faces,
                                  _classify_mid_surface_patches(mid_surface, *periodic_source, cell_matrix));
  }
  // Labels count from 0, so the highest one plus 1 is the number of patches.
  const std::int64_t initial_patches = labels.maxCoeff() + 1;
  std::int64_t splits = 0;
  report(progress_callback, 5);

  std::optional<AdaptivePatchSurface> surface;
  // Each failed build replaces the labels and tries again from the start. Only the builder's own
  // patch error leads to a retry; other exceptions leave the function.
  while (!surface) {
    try {
      // Maps the builder's fraction to 5..75, for example 0.5 to 40. A retry reports through the
      // same range, so progress can step back.
      surface = _build_adaptive_patch_surface(
          mid_surface, labels, fit_tolerance,
          [&](double f) { report(progress_callback, 5 + static_cast<int>(vgr_v2::round_half_even(70.0 * f))); },
          cell_matrix, fractional_lower, fractional_upper);
    } catch (const _AdaptivePatchBuildError& failure) {
      // Tested before the refinement is counted, so a total of 9999 still allows another round,
      // which may carry it past the limit.
      if (splits >= MAX_ADAPTIVE_SPLITS) throw std::runtime_error(failure.what());
      AdaptivePatchRefinement refined = _triangulate_adaptive_patches(labels, failure.patch_ids);
      labels = std::move(refined.patch_ids);
      splits += refined.added_patches;
      const std::int64_t patches = labels.maxCoeff() + 1;
      if (patches > MAX_EXTENDED_ADAPTIVE_PATCHES) {
        throw std::runtime_error("The NURBS midsurface atlas became too fragmented (" + vgr_v2::format_count(patches) +
                                 " patches).");
      }
    }
  }

  const BSplineFaceCount counted = _count_b_spline_faces(surface->shapes.front());
  // An empty shell has equal counts of 0 and 0, hence the separate test for no faces.
  if (counted.faces == 0 || counted.b_spline_faces != counted.faces) {
    throw std::runtime_error("NURBS Surface validation found non-B-Spline faces.");
  }
  if (counted.faces != surface->faces_built) {
    throw std::runtime_error("NURBS Surface sewing lost one or more patches (" + std::to_string(counted.faces) +
                             " of " + std::to_string(surface->faces_built) + " retained).");
  }

  TriangleMesh preview = _tessellate_solids(surface->shapes, preview_deflection);
  // Half the mesh deflection makes the boundary lines follow the curves more closely than the
  // shaded triangles do.
  std::vector<Polyline> boundaries = _sample_patch_boundaries(surface->shapes, preview_deflection / 2.0);
  // Measured on the tessellated preview, so the figures include its deflection as well as the fit
  // error.
  const ApproximationError error = _approximation_error(mid_surface, preview);

  const Record& statistics = surface->cell_boundary_statistics;
  Record info;
  info["method_key"] = "nurbs_surface";
  info["method"] = "periodic ring-guided NURBS midsurface atlas";
  _record_shape_counts(info, preview, counted.faces, counted.b_spline_faces, boundaries.size());
  info["construction_mesh_triangles"] = mid_surface.face_count();
  info["adaptive_initial_patch_count"] = initial_patches;
  info["adaptive_patch_splits"] = splits;
  // A statistic the builder did not supply is stored as 0, so the corner count read below is
  // present in any case.
  for (const char* key : {"cell_boundary_segment_count", "cell_boundary_corner_count", "cell_boundary_unsplit_count"}) {
    info[key] = statistics.contains(key) ? statistics[key] : Record(0);
  }
  info["sharp_cell_boundary_corners"] = info["cell_boundary_corner_count"].get<std::int64_t>() != 0;
  info["fit_tolerance_mm"] = fit_tolerance;
  info["approximation_max_mm"] = error.max_mm;
  info["approximation_rms_mm"] = error.rms_mm;
  info["brep_valid"] = true;
  info["elapsed_seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  auto model = std::make_shared<NurbsSurfaceCadModel>();
  model->shapes = surface->shapes;
  model->patch_count = counted.faces;
  model->b_spline_face_count = counted.b_spline_faces;
  model->construction_mesh_faces = mid_surface.face_count();
  model->patch_boundaries = std::move(boundaries);
  // The preview and info are copied here because the originals are moved into the result at the
  // end; info must be complete by this point or the two records would differ.
  model->preview = preview;
  model->info = info;
  model->source_fractional_vertices = fractional_vertices(mid_surface, cell_matrix);
  model->source_faces = mid_surface.faces;
  // These are the labels after all splits, so a rebuild starts from the layout that could be
  // filled, not from the initial atlas.
  model->source_patch_ids = labels;
  report(progress_callback, 100);
  return {std::move(preview), std::move(model), std::move(info)};
}

NurbsSurfaceResult rebuild_nurbs_surface_cell(const NurbsSurfaceCadModel& canonical_model,
                                              const vgr_v2::CellMatrix& target_cell_matrix,
                                              const std::optional<FractionalBound>& fractional_lower,
                                              const std::optional<FractionalBound>& fractional_upper,
                                              const vgr_v2::ProgressCallback& progress_callback) {
  // All three are needed together: the labels index the faces, and the faces index the vertices.
  if (!canonical_model.source_fractional_vertices || !canonical_model.source_faces ||
      !canonical_model.source_patch_ids) {
    throw std::runtime_error("The NURBS Surface does not contain reusable fractional patch data.");
  }
  const TriangleMesh mid_surface =
      mesh_from_fractional(*canonical_model.source_fractional_vertices, *canonical_model.source_faces, target_cell_matrix);
  // No ring source is needed because the stored labels replace the classification. They are copied
  // before any refinement, so the canonical model stays unchanged even if the new cell needs more
  // splits.
  return generate_nurbs_surface(mid_surface, nullptr, target_cell_matrix, fractional_lower, fractional_upper,
                                progress_callback, &*canonical_model.source_patch_ids);
}

}  // namespace vgr_app
