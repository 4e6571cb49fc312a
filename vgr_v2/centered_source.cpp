/*
 * Curvature is measured on the closed-up periodic mesh, not the cut one, and carried over by
 * position.
 */
#include "vgr_v2/centered_source.hpp"

#include "vgr_v2/curvature_fields.hpp"
#include "vgr_v2/curvature_measure.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_v2 {

TriangleMesh centered_source_mesh(const TPS& surface) {
  const PeriodicMesh periodic = PeriodicMesh::from_surface(surface);
  TriangleMesh mesh = periodic.to_cell_mesh();
  const CurvatureAndError measure = _curvature_and_error(periodic);
  // absolute_mean_curvature_field returns this entry without measuring again while its size equals
  // the vertex count.
  mesh.point_data["absolute_mean_curvature"] = _map_periodic_field_to_mesh(periodic, measure.vertex_curvature, mesh);
  return mesh;
}

}  // namespace vgr_v2
