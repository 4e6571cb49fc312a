#pragma once
// Flat fans for the NURBS fitting tests: separate discs in the plane z = 0,
// each a centre vertex and a rim of `sides` vertices, labelled as one patch
// per disc (its border is one closed loop, which no filling can take) or one
// patch per triangle.
#include <cmath>
#include <numbers>

#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app::testing {

struct FanDiscs {
  vgr_v2::TriangleMesh mesh;
  vgr_v2::IndexVector patch_per_disc;
  vgr_v2::IndexVector patch_per_triangle;
};

inline FanDiscs fan_discs(int discs, int sides = 6, double radius = 1.0) {
  vgr_v2::Points vertices(discs * (sides + 1), 3);
  vgr_v2::Indices faces(discs * sides, 3);
  FanDiscs fans;
  fans.patch_per_disc.resize(faces.rows());
  fans.patch_per_triangle.resize(faces.rows());
  for (int d = 0; d < discs; ++d) {
    const int centre = d * (sides + 1);
    const double x = 3.0 * radius * d;
    vertices.row(centre) << x, 0.0, 0.0;
    for (int k = 0; k < sides; ++k) {
      const double angle = 2.0 * std::numbers::pi * k / sides;
      vertices.row(centre + 1 + k) << x + radius * std::cos(angle), radius * std::sin(angle), 0.0;
      const int f = d * sides + k;
      faces.row(f) << centre, centre + 1 + k, centre + 1 + (k + 1) % sides;
      fans.patch_per_disc(f) = d;
      fans.patch_per_triangle(f) = f;
    }
  }
  fans.mesh = vgr_v2::TriangleMesh(vertices, faces);
  return fans;
}

}  // namespace vgr_app::testing
