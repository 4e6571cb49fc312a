#pragma once
// The optional minimal-surface refinement of a document entry's smoothed
// surface: the refined mesh and working mesh take the place of the
// smoothing's, so the view, the solids and the exports all use them; the
// smoothing's record stays as it was and the refinement's is kept beside it.
#include "vgr_app/documents/surface_collection.hpp"
#include "vgr_v2/errors.hpp"
#include "vgr_v2/minimal_surface.hpp"

namespace vgr_app {

// Refines the smoothed entry (std::invalid_argument when it is not smoothed)
// and stores the result in it; on failure or Interrupted the entry is unchanged.
void apply_minimal_surface(SurfaceEntry& entry, const vgr_v2::CancellationQuery& cancelled = {},
                           const vgr_v2::MinimalSurfaceOptions& options = {});

}  // namespace vgr_app
