#pragma once
// Ring sets of small periodic surfaces, built in code.
#include <vector>

#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_v2::testing {

inline Points ring_of(std::initializer_list<std::array<double, 3>> points) {
  Points ring(static_cast<Eigen::Index>(points.size()), 3);
  Eigen::Index i = 0;
  for (const auto& p : points) {
    ring.row(i++) << p[0], p[1], p[2];
  }
  return ring;
}

// The boundary of a cube [0.25, 0.75]^3 with square arms along +x, +y, +z
// reaching the next cell: a closed periodic surface of genus 3 made of 12
// square rings (V = 8 + 12, E = 24 + 48, F = 48, chi = -4).
inline std::vector<Points> cube_arm_rings() {
  std::vector<Points> rings;
  for (int axis = 0; axis < 3; ++axis) {
    const int j = (axis + 1) % 3, k = (axis + 2) % 3;
    for (int wall_axis : {j, k}) {
      const int other = wall_axis == j ? k : j;
      for (double wall : {0.25, 0.75}) {
        Points ring(4, 3);
        const double along[4] = {0.75, 1.25, 1.25, 0.75};
        const double across[4] = {0.25, 0.25, 0.75, 0.75};
        for (int v = 0; v < 4; ++v) {
          ring(v, axis) = along[v];
          ring(v, other) = across[v];
          ring(v, wall_axis) = wall;
        }
        rings.push_back(ring);
      }
    }
  }
  return rings;
}

// An n x n grid of square rings on the plane z = 0.5: a periodic torus
// (genus 1) of 4 n^2 triangles.
inline std::vector<Points> plane_grid_rings(int n) {
  std::vector<Points> rings;
  const double h = 1.0 / n;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      rings.push_back(ring_of({{{i * h, j * h, 0.5}},
                               {{(i + 1) * h, j * h, 0.5}},
                               {{(i + 1) * h, (j + 1) * h, 0.5}},
                               {{i * h, (j + 1) * h, 0.5}}}));
    }
  }
  return rings;
}

// A periodic graph surface z = h(x, y) on an n x n grid of one period, as an
// uncut Cartesian mesh (the grid's last row and column repeat the first by a
// cell vector), read into a PeriodicMesh.
using Height = double (*)(double, double);
inline PeriodicMesh periodic_graph(int n, Height height, const CellMatrix& m) {
  Points v((n + 1) * (n + 1), 3);
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      const double x = static_cast<double>(i) / n, y = static_cast<double>(j) / n;
      v.row(i * (n + 1) + j) << x, y, height(x, y);
    }
  }
  Indices f(2 * n * n, 3);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const std::int64_t a = i * (n + 1) + j, b = a + n + 1;
      f.row(2 * (i * n + j)) << a, b, b + 1;
      f.row(2 * (i * n + j) + 1) << a, b + 1, a + 1;
    }
  }
  return PeriodicMesh::from_mesh(TriangleMesh(transform_points(v, m), f), m);
}

}  // namespace vgr_v2::testing
