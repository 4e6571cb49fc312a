#pragma once
// One sewn open shell from a labelled midsurface: every patch becomes a single
// n-sided filling face bounded by the shared fitted edges of its chains and
// pulled towards a well-spread sample of its own mesh vertices. Patches are
// independent until sewing, so they are filled on several threads; the faces
// are collected and sewn in patch order, so the shell does not depend on the
// thread count.
#include <TopoDS_Shape.hxx>

#include <cstdint>
#include <optional>
#include <vector>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

struct AdaptivePatchSurface {
  std::vector<TopoDS_Shape> shapes;  // one sewn shape
  std::int64_t faces_built = 0;
  vgr_v2::Record cell_boundary_statistics;  // the three counts of the chain splitting
};

// Most and fewest interior point constraints of one patch.
inline constexpr int MAX_PATCH_INTERIOR_POINTS = 72;
inline constexpr int MIN_PATCH_INTERIOR_POINTS = 16;

// Interior points a patch of `triangle_count` triangles is pulled towards:
// min(72, max(16, round(1.75 sqrt(t)))), halves to even.
std::int64_t _patch_interior_point_budget(std::int64_t triangle_count);

// Farthest-point sampling: the point farthest from the centroid, then again
// and again the point farthest from all picks so far (ties to the lowest
// index). All indexes, in order, when `count` is not below the point count.
std::vector<std::int64_t> _farthest_point_indexes(const vgr_v2::Points& points, std::int64_t count);

// Builds and sews the patch surfaces of `mesh` labelled by `patch_ids` (dense
// 0..P-1, one per triangle). `progress` receives the fraction of patches done
// on the calling thread; if it throws (an interruption), the fillings stop
// and the exception leaves once every thread has ended. Throws
// _AdaptivePatchBuildError listing every patch that could not be filled, and
// std::runtime_error when the faces do not sew into a valid shell; the errors
// of the chain extraction and edge fitting pass through.
AdaptivePatchSurface _build_adaptive_patch_surface(const vgr_v2::TriangleMesh& mesh,
                                                   const vgr_v2::IndexVector& patch_ids, double fit_tolerance,
                                                   const FractionCallback& progress,
                                                   const vgr_v2::CellMatrix& cell_matrix,
                                                   const std::optional<FractionalBound>& fractional_lower,
                                                   const std::optional<FractionalBound>& fractional_upper,
                                                   std::optional<int> threads = std::nullopt);

}  // namespace vgr_app
