#pragma once
// What every solid generator returns: the solid mesh and its information
// record (keys as the generator documents them).
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {

struct SolidResult {
  vgr_v2::TriangleMesh mesh;
  vgr_v2::Record info;
};

}  // namespace vgr_app
