/*
 * Picks the one model that the export commands act on, in a fixed order: a solid of the current
 * mode first, then the midsurface in NURBS mode, then the tiled smoothed mesh. Each case fills
 * only its own fields and returns, so the others keep their defaults.
 */
#include "vgr_app/workspace/current_model.hpp"

#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_app/workspace/workspace_model.hpp"

namespace vgr_app {

CurrentModel current_model(const WorkspaceModel& model) {
  CurrentModel current;
  const LiveDocumentState& live = model.live;
  if (!live.surface || !live.smoothed_display_mesh || !live.current_cell_matrix) return current;
  const WorkModeState& mode = model.current_mode();
  if (mode.solid_mesh) {
    current.kind = CurrentModelKind::solid;
    const vgr_v2::Record& info = mode.solid_info;
    // Info that is not an object, or that lacks the method key, counts as mesh solidification;
    // without an inversion entry the solid is no inversion.
    current.method_key = info.is_object() ? info.value("method_key", std::string(MESH_SOLIDIFICATION))
                                          : std::string(MESH_SOLIDIFICATION);
    current.inversion = info.is_object() && info.value("inversion", false);
    current.mesh = mode.solid_mesh;
    current.solid_cad_model = mode.solid_cad_model;
    current.parts = mode.solid_components;
    current.selected_part = mode.selected_solid_component;
    return current;
  }
  if (model.work_mode == NURBS_WORK_MODE) {
    if (mode.nurbs_surface_mesh && mode.nurbs_surface_cad_model) {
      current.kind = CurrentModelKind::nurbs_surface;
      current.mesh = mode.nurbs_surface_mesh;
      current.nurbs_surface_cad_model = mode.nurbs_surface_cad_model;
    }
    return current;
  }
  current.kind = CurrentModelKind::tiled_surface;
  current.mesh = live.smoothed_display_mesh;
  return current;
}

}  // namespace vgr_app
