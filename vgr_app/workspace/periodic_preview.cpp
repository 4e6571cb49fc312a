/*
 * Hands the view the origins at which copies are drawn: the tiled arrangement with its crop bounds
 * when a cell matrix is given, otherwise a single copy at zero.
 */
#include "vgr_app/workspace/periodic_preview.hpp"

#include "vgr_app/view/surface_view.hpp"

namespace vgr_app {

namespace {

FractionalBound _bound(const vgr_v2::Point& point) { return {point(0), point(1), point(2)}; }

}  // namespace

void show_single_origin(SurfaceView& view) {
  // One row of zeros serves as both the surface origins and the cell origins.
  const vgr_v2::Points origin = vgr_v2::Points::Zero(1, 3);
  view.set_translation_origins(origin, origin);
}

void show_periodic_preview(SurfaceView& view, const TranslationState& state,
                           const std::optional<vgr_v2::CellMatrix>& cell_matrix) {
  if (!cell_matrix) {
    show_single_origin(view);
    return;
  }
  const auto [lower, upper] = state.fractional_bounds();
  view.set_periodic_preview(state.cartesian_origins(*cell_matrix), state.lattice_cartesian_origins(*cell_matrix),
                            *cell_matrix, _bound(lower), _bound(upper));
}

}  // namespace vgr_app
