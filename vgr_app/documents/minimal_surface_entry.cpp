/*
 * Refines a smoothed entry's surface and replaces its mesh, periodic data and refinement record
 * with the result.
 */
#include "vgr_app/documents/minimal_surface_entry.hpp"

#include <stdexcept>
#include <utility>

namespace vgr_app {

void apply_minimal_surface(SurfaceEntry& entry, const vgr_v2::CancellationQuery& cancelled,
                           const vgr_v2::MinimalSurfaceOptions& options) {
  if (!entry.is_smoothed()) throw std::invalid_argument("The structure must be smoothed before its refinement.");
  // The full result exists before the first assignment, so a throw here skips all of them.
  vgr_v2::MinimalSurfaceResult result = vgr_v2::refine_minimal_surface(entry.surface, options, {}, cancelled);
  vgr_v2::TPS& surface = entry.surface;
  surface.s_mesh = std::move(result.mesh);
  // These four arrays describe the same periodic mesh and must be replaced together with s_mesh.
  surface._smoothed_periodic_vertices = std::move(result.periodic.master_vertices);
  surface._smoothed_periodic_faces = std::move(result.periodic.faces);
  surface._smoothed_periodic_shifts = std::move(result.periodic.face_shifts);
  surface._smoothed_periodic_regions = std::move(result.periodic.face_regions);
  entry.minimal_surface_info = std::move(result.record);
}

}  // namespace vgr_app
