#pragma once
// The NURBS Surface of a midsurface: the ring patch atlas filled and sewn into
// one open B-Spline shell, refined where patches cannot be filled, validated,
// tessellated for display and measured against the midsurface. The fitted
// model keeps the midsurface in fractional coordinates with its final patch
// labelling, so that a changed cell re-fits the same patch layout.
#include <cstdint>
#include <optional>

#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// Most patches the refinement may add in total, and most patches the atlas
// may have after a refinement.
inline constexpr std::int64_t MAX_ADAPTIVE_SPLITS = 10000;
inline constexpr std::int64_t MAX_EXTENDED_ADAPTIVE_PATCHES = 5000;
// Most vertices of each mesh sampled for the fit error.
inline constexpr Eigen::Index MAX_APPROXIMATION_SAMPLES = 20000;

struct NurbsSurfaceResult {
  vgr_v2::TriangleMesh preview;
  NurbsSurfaceCadModelPtr model;
  vgr_v2::Record info;
};

struct ApproximationError {
  double max_mm = 0.0;
  double rms_mm = 0.0;
};

// Fits the NURBS Surface of `mid_surface` (Cartesian). The patches come from
// the ring atlas `periodic_source` or from a stored labelling `patch_ids`
// (one per triangle; it wins when both are given). Without window bounds the
// free borders are not split at the window's corners. Progress 0..100.
NurbsSurfaceResult generate_nurbs_surface(const vgr_v2::TriangleMesh& mid_surface,
                                          const PeriodicPatchSource* periodic_source,
                                          const vgr_v2::CellMatrix& cell_matrix,
                                          const std::optional<FractionalBound>& fractional_lower,
                                          const std::optional<FractionalBound>& fractional_upper,
                                          const vgr_v2::ProgressCallback& progress_callback = {},
                                          const vgr_v2::IndexVector* patch_ids = nullptr);

// Re-fits the canonical model's fractional midsurface in another cell with
// its stored labelling.
NurbsSurfaceResult rebuild_nurbs_surface_cell(const NurbsSurfaceCadModel& canonical_model,
                                              const vgr_v2::CellMatrix& target_cell_matrix,
                                              const std::optional<FractionalBound>& fractional_lower,
                                              const std::optional<FractionalBound>& fractional_upper,
                                              const vgr_v2::ProgressCallback& progress_callback = {});

// Sets the info keys that describe the shapes as shown: vertex_count,
// triangle_count, nurbs_patch_count, b_spline_face_count, patch_edge_count.
void _record_shape_counts(vgr_v2::Record& info, const vgr_v2::TriangleMesh& preview, std::int64_t faces,
                          std::int64_t b_spline_faces, std::size_t boundary_count);

// Largest and root-mean-square distance between the two meshes, each side's
// vertices (at most 20000, evenly by index) against the other's distance
// function.
ApproximationError _approximation_error(const vgr_v2::TriangleMesh& reference,
                                        const vgr_v2::TriangleMesh& approximation);

}  // namespace vgr_app
