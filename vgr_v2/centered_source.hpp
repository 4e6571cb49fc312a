#pragma once
// The unsmoothed rings of a surface cut to the centred cell, coloured by |H|.
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_v2 {

class TPS;

// The rings' periodic mesh cut to [-0.5, 0.5]^3 with the per-vertex
// attribute `absolute_mean_curvature` of the rings' own measure.
TriangleMesh centered_source_mesh(const TPS& surface);

}  // namespace vgr_v2
