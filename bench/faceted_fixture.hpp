#pragma once
// The benchmarks' mid-surface: the smoothed gyroid sample in a 20 mm cell
// (about 14k triangles), cut to the centred cell, and its 3 x 3 x 3
// arrangement (a 12 M-sample grid at 1 mm).
#include <string>

#include "vgr_app/cell/geometry.hpp"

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

// The surface tiled n x n x n around the centred cell (n odd).
inline const MidSurface& gyroid_20mm_tiled(int n) {
  if (n == 1) return gyroid_20mm();
  static const MidSurface surface = [n] {
    const MidSurface& cell = gyroid_20mm();
    const int reach = n / 2;
    vgr_v2::Points origins(static_cast<Eigen::Index>(n) * n * n, 3);
    Eigen::Index row = 0;
    for (int i = -reach; i <= reach; ++i) {
      for (int j = -reach; j <= reach; ++j) {
        for (int k = -reach; k <= reach; ++k) origins.row(row++) << i, j, k;
      }
    }
    const double half = 0.5 + reach;
    return MidSurface{vgr_app::materialize_periodic_mesh(cell.mesh, origins, cell.cell, {-half, -half, -half},
                                                         {half, half, half}),
                      cell.cell};
  }();
  return surface;
}

}  // namespace vgr_bench
