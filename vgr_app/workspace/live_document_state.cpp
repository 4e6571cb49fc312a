/*
 * Empties what was derived from the structure on show, so a later test for null or for an empty
 * optional cannot find the former structure's values.
 */
#include "vgr_app/workspace/live_document_state.hpp"

namespace vgr_app {

void LiveDocumentState::clear_structure() {
  surface.reset();
  source_display_mesh.reset();
  smoothed_display_mesh.reset();
  source_normals.reset();
  smoothed_normals.reset();
  source_tiling.reset();
  smoothed_tiling.reset();
  cell_display_mesh.reset();
  current_cell_matrix.reset();
  source_fractional.reset();
  source_faces.reset();
  smoothed_fractional.reset();
  smoothed_faces.reset();
  cell_fractional.reset();
  cell_faces.reset();
  baseline_curvature_metrics.reset();
  current_absolute_mean_curvature.reset();
  current_rms_curvature.reset();
  // A plain value with no empty form, hence the default-constructed one.
  translation_state = TranslationState{};
}

}  // namespace vgr_app
