#pragma once
// The ring patch atlas of a smoothed surface at a glance, for inspecting any
// file without a window: patches, boundary chains, cell-boundary statistics
// and the fitted boundary edges of its centred-cell midsurface.
#include "vgr_v2/record.hpp"

namespace vgr_v2 {
class TPS;
}

namespace vgr_app {

// Keys: rings, mid_surface {vertices, triangles}, patch_count, chains
// {interface, free_border, closed}, cell_boundary (the statistics record),
// largest_patch_triangles, smallest_patch_triangles, fit_tolerance_mm, edges
// {fitted, curved, straight, max_deviation_mm}. Throws std::invalid_argument
// for a surface without ring data (never smoothed, or rings without region
// numbers) and passes the atlas's own failures on.
vgr_v2::Record patch_atlas_summary(const vgr_v2::TPS& surface);

}  // namespace vgr_app
