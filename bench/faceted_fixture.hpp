#pragma once
// The benchmarks' mid-surface: the smoothed gyroid sample in a 20 mm cell
// (about 18k triangles), cut to the centred cell.
#include <string>

#include "vgr_v2/parser.hpp"
#include "vgr_v2/tps.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_bench {

struct MidSurface {
  vgr_v2::TriangleMesh mesh;
  vgr_v2::CellMatrix cell;
};

inline const MidSurface& gyroid_20mm() {
  static const MidSurface surface = [] {
    vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/gyroid.lqx");
    vgr_v2::TPS& gyroid = parser.surfaces.front();
    MidSurface result{gyroid.smooth(), gyroid.ocs * 2.0};
    result.mesh.vertices *= 2.0;
    result.mesh.point_data.clear();
    return result;
  }();
  return surface;
}

}  // namespace vgr_bench
