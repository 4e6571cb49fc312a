#pragma once
// The exact test whether two offset layers of one mesh cross or touch.
#include "vgr_v2/types.hpp"

namespace vgr_app {

// True when a triangle of the first layer and a triangle of the second share
// a point, decided with exact predicates on the double coordinates; stops at
// the first such pair. Both layers use `faces` on their own vertices.
// Triangles collapsed to a segment or point are left out (the solid's
// validation rejects them).
bool _layers_intersect(const vgr_v2::Points& first, const vgr_v2::Points& second, const vgr_v2::Indices& faces);

}  // namespace vgr_app
