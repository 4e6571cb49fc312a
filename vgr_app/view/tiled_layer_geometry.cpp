/*
 * Builds the drawable data of a tiled layer as a snapshot that keeps its inputs beside its
 * results, so a later check for reuse compares inputs and recomputes nothing.
 */
#include "vgr_app/view/tiled_layer_geometry.hpp"

#include "vgr_v2/curvature_fields.hpp"

namespace vgr_app {

bool TiledLayerGeometry::matches(const std::shared_ptr<const vgr_v2::TriangleMesh>& layer_mesh,
                                 const vgr_v2::Points& origins, const ClipState& crop, bool curvature_colored) const {
  // The mesh is compared by pointer, so an equal copy does not match. Row counts are checked
  // first, so the origins are compared only when their counts agree.
  return mesh == layer_mesh && curvature == curvature_colored && clip == crop &&
         surface_origins.rows() == origins.rows() && surface_origins == origins;
}

TiledLayerGeometryPtr prepare_tiled_layer_geometry(const std::shared_ptr<const vgr_v2::TriangleMesh>& mesh,
                                                   const vgr_v2::Points& origins, const ClipState& clip,
                                                   bool curvature, const CancellationQuery& cancelled) {
  auto geometry = std::make_shared<TiledLayerGeometry>();
  geometry->mesh = mesh;
  geometry->surface_origins = origins;
  geometry->clip = clip;
  geometry->curvature = curvature;
  if (curvature) geometry->values = vgr_v2::absolute_mean_curvature_field(*mesh, clip.cell_matrix);
  throw_if_interrupted(cancelled);
  // The null pointer stands for solid colouring, where no values were measured.
  geometry->groups = periodic_preview_groups(mesh, origins, clip.cell_matrix, clip.lower, clip.upper,
                                             geometry->values ? &*geometry->values : nullptr);
  geometry->normals.reserve(geometry->groups.size());
  for (const PeriodicPreviewGroup& group : geometry->groups) {
    throw_if_interrupted(cancelled);
    // An uncut group shares the input pointer. Its null entry is still pushed, because normals and
    // groups are paired by index.
    geometry->normals.push_back(group.mesh == mesh ? nullptr
                                                   : std::make_shared<const vgr_v2::Points>(
                                                         vgr_v2::vertex_normals(*group.mesh)));
  }
  return geometry;
}

}  // namespace vgr_app
