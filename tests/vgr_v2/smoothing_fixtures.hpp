#pragma once
// Small surfaces built in code for the smoothing and curvature tests.
#include <cmath>
#include <numbers>
#include <vector>

#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_v2::testing {

// A doubly periodic sheet of n x n quadrilateral rings at height
// z = 0.5 + amplitude * (sin 2 pi x + 0.5 cos 2 pi y) in an oblique cell.
inline TPS wavy_sheet(int n, double amplitude) {
  std::vector<Points> rings;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      Points ring(4, 3);
      const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
      for (int c = 0; c < 4; ++c) {
        const double x = double(i + di[c]) / n, y = double(j + dj[c]) / n;
        const double z = 0.5 + amplitude * (std::sin(2 * std::numbers::pi * x) + 0.5 * std::cos(2 * std::numbers::pi * y));
        ring.row(c) << x, y, z;
      }
      rings.push_back(ring);
    }
  }
  return TPS("memory", "sheet", "sheet", {10, 12, 8}, {90, 90, 100}, rings);
}

// The {4,6|4} Petrie-Coxeter polyhedron: the squares between the rod cubes
// (exactly two even indexes) and the empty cubes of a 2 x 2 x 2 cube cell.
inline TPS petrie_coxeter_464() {
  std::vector<Points> rings;
  const double h = 0.5;
  const int cubes[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  for (const auto& cube : cubes) {
    int odd = 0;
    for (int a = 0; a < 3; ++a) {
      if (cube[a] % 2 == 1) odd = a;
    }
    for (int axis = 0; axis < 3; ++axis) {
      if (axis == odd) continue;
      for (int side = 0; side < 2; ++side) {
        double origin[3] = {cube[0] * h, cube[1] * h, cube[2] * h};
        origin[axis] += side * h;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        Points ring(4, 3);
        const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
        for (int c = 0; c < 4; ++c) {
          double p[3] = {origin[0], origin[1], origin[2]};
          p[u] += du[c] * h;
          p[v] += dv[c] * h;
          ring.row(c) << p[0], p[1], p[2];
        }
        rings.push_back(ring);
      }
    }
  }
  return TPS("memory", "464", "{4,6|4}", {10, 10, 10}, {90, 90, 90}, rings);
}

// A regular octahedron of radius r about the centre of a cubic cell of edge
// `edge`, outward winding, no lattice shifts: |H| = 1 / r at every vertex.
inline PeriodicMesh octahedron(double r, double edge) {
  Points masters(6, 3);
  const double c = 0.5, d = r / edge;
  masters << c + d, c, c, c - d, c, c, c, c + d, c, c, c - d, c, c, c, c + d, c, c, c - d;
  Indices faces(8, 3);
  faces << 0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5;
  return PeriodicMesh(masters, faces, FaceShifts::Zero(8, 9), CellMatrix::Identity() * edge);
}

}  // namespace vgr_v2::testing
