#pragma once
// What the 3D view draws for one tiled surface layer in one arrangement: the
// cropped copies grouped by their cut (the periodic preview groups), their
// vertex normals and, for curvature colouring, the per-vertex |H|. It is
// pure data, so a worker can prepare it and the view only converts it.
#include <memory>
#include <optional>
#include <vector>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/documents/interrupted.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// The crop of the tiled layers: cell matrix and fractional box, set together.
struct ClipState {
  vgr_v2::CellMatrix cell_matrix;
  FractionalBound lower;
  FractionalBound upper;

  bool operator==(const ClipState&) const = default;
};

struct TiledLayerGeometry {
  // The arrangement it was prepared for.
  std::shared_ptr<const vgr_v2::TriangleMesh> mesh;
  vgr_v2::Points surface_origins;
  ClipState clip;
  // Prepared for curvature colouring: `values` holds |H| per vertex of
  // `mesh` in 1/mm, and every group its own values.
  bool curvature = false;
  std::optional<vgr_v2::Vector> values;
  std::vector<PeriodicPreviewGroup> groups;
  // Per group: the vertex normals of a clipped group's mesh; null for a
  // group that is the uncut mesh.
  std::vector<std::shared_ptr<const vgr_v2::Points>> normals;

  // Prepared for this very arrangement.
  bool matches(const std::shared_ptr<const vgr_v2::TriangleMesh>& layer_mesh, const vgr_v2::Points& origins,
               const ClipState& crop, bool curvature_colored) const;
};
using TiledLayerGeometryPtr = std::shared_ptr<const TiledLayerGeometry>;

// Crops and groups the copies of `mesh` at `origins` (Cartesian) to the box
// of `clip`; with `curvature`, measures |H| first and carries it through the
// crop. Fails as the periodic preview does ("The periodic preview crop does
// not contain any triangles."). `cancelled` is checked between the steps.
TiledLayerGeometryPtr prepare_tiled_layer_geometry(const std::shared_ptr<const vgr_v2::TriangleMesh>& mesh,
                                                   const vgr_v2::Points& origins, const ClipState& clip,
                                                   bool curvature, const CancellationQuery& cancelled = {});

}  // namespace vgr_app
