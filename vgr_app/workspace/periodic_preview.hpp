#pragma once
// Handing the view the arrangement of a translation state: the tiled source
// copies, the cell boxes and the crop, or the single origin without a cell.
#include <optional>

#include "vgr_app/cell/translation.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

class SurfaceView;

void show_periodic_preview(SurfaceView& view, const TranslationState& state,
                           const std::optional<vgr_v2::CellMatrix>& cell_matrix);
// One copy at the origin for surfaces and cells, no crop change.
void show_single_origin(SurfaceView& view);

}  // namespace vgr_app
