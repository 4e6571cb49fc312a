#pragma once
// The ring patch atlas of a NURBS midsurface: every triangle of the clipped
// midsurface is traced back to the LQX ring it was fanned from and to the
// lattice image it lies in, and each edge-connected group of triangles with
// the same ring and image is one patch. Plain array work.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_v2 {
class TPS;
}

namespace vgr_app {

// The smoothed periodic ring atlas of a surface, an independent deep copy of
// its four working arrays.
struct PeriodicPatchSource {
  vgr_v2::Points vertices;      // V x 3 fractional master positions
  vgr_v2::Indices faces;        // F x 3 master indexes
  vgr_v2::FaceShifts shifts;    // F x 9, corner k in columns 3k..3k+2
  vgr_v2::IndexVector regions;  // F ring numbers
};

// Per triangle (ring number, tx, ty, tz): the ring and the integer image
// translation it came from.
using GroupKeys = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 4, Eigen::RowMajor>;

// Filling one or more patches failed; carries the failing patches so that
// the caller can refine exactly those.
class _AdaptivePatchBuildError : public std::runtime_error {
 public:
  _AdaptivePatchBuildError(std::int64_t patch_id, const std::string& message, std::vector<std::int64_t> patch_ids = {})
      : std::runtime_error(message),
        patch_id(patch_id),
        patch_ids(patch_ids.empty() ? std::vector<std::int64_t>{patch_id} : std::move(patch_ids)) {}

  std::int64_t patch_id;                // the first failing patch
  std::vector<std::int64_t> patch_ids;  // all failing patches
};

// The ring atlas of a smoothed surface; nullopt when the surface was never
// smoothed or its rings carried no region numbers.
std::optional<PeriodicPatchSource> periodic_patch_source(const vgr_v2::TPS& surface);

// Group key of every midsurface triangle: the ring and image translation of
// the source triangle copy (over all candidate images) that contains its
// centroid, i.e. is nearest to it as a triangle; ties go to the nearer
// source centroid. Distances are Cartesian, so oblique cells are handled.
// Throws std::invalid_argument when the source's arrays disagree in size or
// index outside its vertices.
GroupKeys _classify_mid_surface_patches(const vgr_v2::TriangleMesh& mid_surface, const PeriodicPatchSource& source,
                                        const vgr_v2::CellMatrix& cell_matrix);

// Dense patch numbers 0..P-1, ordered by each patch's lowest triangle: the
// triangles with equal keys joined through edges that exactly two triangles
// share.
vgr_v2::IndexVector _connected_patch_ids(const vgr_v2::Indices& faces, const GroupKeys& group_keys);

struct AdaptivePatchRefinement {
  vgr_v2::IndexVector patch_ids;
  std::int64_t added_patches = 0;
};

// Splits every failing patch into single triangles: its lowest triangle keeps
// the old number, the others get new numbers after the largest one. A failing
// patch of at most one triangle throws _AdaptivePatchBuildError.
AdaptivePatchRefinement _triangulate_adaptive_patches(const vgr_v2::IndexVector& patch_ids,
                                                      const std::vector<std::int64_t>& unstable_patch_ids);

}  // namespace vgr_app
