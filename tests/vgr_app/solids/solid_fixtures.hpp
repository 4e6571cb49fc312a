#pragma once
// Mid-surfaces for the solid tests: flat sheets across a unit cube cell
// (exact volumes) and smoothed samples materialised over the reference cell.
#include <string>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/parser.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app::testing {


// A plane z = height + slope x.
struct Sheet {
  Sheet(double height, double slope = 0.0) : height(height), slope(slope) {}
  double height, slope;
};

// n x n grids of planes spanning the cube [-0.5, 0.5]^3 in x and y, wound
// with their normal upwards; their borders lie on the four side planes.
inline vgr_v2::TriangleMesh flat_sheets(int n, std::initializer_list<Sheet> planes) {
  std::vector<vgr_v2::TriangleMesh> sheets;
  for (const Sheet& plane : planes) {
    vgr_v2::Points v((n + 1) * (n + 1), 3);
    for (int i = 0; i <= n; ++i) {
      for (int j = 0; j <= n; ++j) {
        const double x = -0.5 + double(i) / n;
        v.row(i * (n + 1) + j) << x, -0.5 + double(j) / n, plane.height + plane.slope * x;
      }
    }
    vgr_v2::Indices f(2 * n * n, 3);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const std::int64_t a = i * (n + 1) + j, b = a + n + 1;
        f.row(2 * (i * n + j)) << a, b, b + 1;
        f.row(2 * (i * n + j) + 1) << a, b + 1, a + 1;
      }
    }
    sheets.emplace_back(v, f);
  }
  return vgr_v2::concatenate(sheets);
}

struct SampleSurface {
  vgr_v2::CellMatrix cell;
  vgr_v2::TriangleMesh mid_surface;
  vgr_v2::TriangleMesh cell_mesh;  // the smoothed mesh of one cell it was materialised from
};

// The smoothed first structure of a sample over the reference cell.
inline SampleSurface smoothed_sample(const std::string& name) {
  vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/" + name);
  vgr_v2::TPS& surface = parser.surfaces.front();
  surface.smooth();
  return {surface.ocs,
          materialize_periodic_mesh(*surface.s_mesh, vgr_v2::Points::Zero(1, 3), surface.ocs, CELL_LOWER,
                                    CELL_UPPER),
          *surface.s_mesh};
}

}  // namespace vgr_app::testing
