#pragma once
// Exact Boolean difference of two closed triangle meshes.
#include <string_view>

#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {

// The name of the engine behind `_exact_mesh_difference`, as records and
// messages give it.
inline constexpr std::string_view MESH_BOOLEAN_ENGINE = "CGAL";

// The volume of `minuend` minus the volume of `subtrahend`. Both must be
// closed, manifold, outward wound and free of self-intersections where they
// cross (the engine refuses such input with its own exception). Exact
// constructions, rounded to doubles once at the end.
// Throws std::runtime_error (or the engine's own exception) on failure.
vgr_v2::TriangleMesh _exact_mesh_difference(const vgr_v2::TriangleMesh& minuend,
                                            const vgr_v2::TriangleMesh& subtrahend);

}  // namespace vgr_app
