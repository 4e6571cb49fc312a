#pragma once
// A surface that is exactly the zero set of a low-order Fourier series: the
// nodal gyroid sin(2 pi x) cos(2 pi y) + sin(2 pi y) cos(2 pi z) +
// sin(2 pi z) cos(2 pi x) = level in fractional coordinates, meshed over the
// centred cell by marching tetrahedra on an n^3 grid. Every vertex lies on
// the surface (root found along its grid edge), faces point to F > level,
// and the cell's opposite faces carry matching vertex copies.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app::testing {

inline double nodal_gyroid(const Eigen::RowVector3d& q, double level) {
  constexpr double t = 2.0 * std::numbers::pi;
  return std::sin(t * q[0]) * std::cos(t * q[1]) + std::sin(t * q[1]) * std::cos(t * q[2]) +
         std::sin(t * q[2]) * std::cos(t * q[0]) - level;
}

inline Eigen::RowVector3d nodal_gyroid_gradient(const Eigen::RowVector3d& q) {
  constexpr double t = 2.0 * std::numbers::pi;
  const double sx = std::sin(t * q[0]), cx = std::cos(t * q[0]);
  const double sy = std::sin(t * q[1]), cy = std::cos(t * q[1]);
  const double sz = std::sin(t * q[2]), cz = std::cos(t * q[2]);
  return t * Eigen::RowVector3d(cx * cy - sz * sx, -sx * sy + cy * cz, -sy * sz + cz * cx);
}

inline vgr_v2::TriangleMesh nodal_gyroid_mesh(int n, const vgr_v2::CellMatrix& cell, double level = 0.05) {
  const auto grid_point = [n](int i, int j, int k) {
    return Eigen::RowVector3d(-0.5 + static_cast<double>(i) / n, -0.5 + static_cast<double>(j) / n,
                              -0.5 + static_cast<double>(k) / n);
  };
  const auto id = [n](int i, int j, int k) { return (static_cast<std::int64_t>(i) * (n + 1) + j) * (n + 1) + k; };

  std::vector<Eigen::RowVector3d> fractional;
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> edge_vertex;
  // The crossing on the edge between two grid points of opposite sign, by
  // bisection to the last bit.
  const auto crossing = [&](std::int64_t ia, const Eigen::RowVector3d& a, std::int64_t ib,
                            const Eigen::RowVector3d& b) {
    const auto key = std::minmax(ia, ib);
    const auto found = edge_vertex.find(key);
    if (found != edge_vertex.end()) return found->second;
    Eigen::RowVector3d low = a, high = b;  // F(low) < 0 <= F(high)
    if (nodal_gyroid(low, level) >= 0.0) std::swap(low, high);
    for (int step = 0; step < 60; ++step) {
      const Eigen::RowVector3d middle = 0.5 * (low + high);
      (nodal_gyroid(middle, level) < 0.0 ? low : high) = middle;
    }
    fractional.push_back(0.5 * (low + high));
    const auto index = static_cast<std::int64_t>(fractional.size()) - 1;
    edge_vertex.emplace(key, index);
    return index;
  };

  std::vector<std::array<std::int64_t, 3>> faces;
  const vgr_v2::CellMatrix inverse_transpose = cell.inverse().transpose();
  const auto add_triangle = [&](std::int64_t a, std::int64_t b, std::int64_t c) {
    if (a == b || b == c || a == c) return;
    const Eigen::RowVector3d pa = fractional[a] * cell, pb = fractional[b] * cell, pc = fractional[c] * cell;
    const Eigen::RowVector3d centre = (fractional[a] + fractional[b] + fractional[c]) / 3.0;
    const Eigen::RowVector3d up = nodal_gyroid_gradient(centre) * inverse_transpose;
    if ((pb - pa).cross(pc - pa).dot(up) < 0.0) std::swap(b, c);
    faces.push_back({a, b, c});
  };

  const int permutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        for (const auto& axes : permutations) {
          // Kuhn tetrahedron: corner 0, then one axis step after another.
          std::int64_t ids[4];
          Eigen::RowVector3d points[4];
          bool inside[4];
          int step[3] = {0, 0, 0};
          for (int corner = 0; corner < 4; ++corner) {
            if (corner > 0) step[axes[corner - 1]] = 1;
            ids[corner] = id(i + step[0], j + step[1], k + step[2]);
            points[corner] = grid_point(i + step[0], j + step[1], k + step[2]);
            inside[corner] = nodal_gyroid(points[corner], level) < 0.0;
          }
          std::vector<int> in, out;
          for (int corner = 0; corner < 4; ++corner) (inside[corner] ? in : out).push_back(corner);
          const auto edge = [&](int p, int q) { return crossing(ids[p], points[p], ids[q], points[q]); };
          if (in.size() == 1 || out.size() == 1) {
            const int lone = in.size() == 1 ? in[0] : out[0];
            const std::vector<int>& others = in.size() == 1 ? out : in;
            add_triangle(edge(lone, others[0]), edge(lone, others[1]), edge(lone, others[2]));
          } else if (in.size() == 2) {
            const std::int64_t e00 = edge(in[0], out[0]), e01 = edge(in[0], out[1]);
            const std::int64_t e11 = edge(in[1], out[1]), e10 = edge(in[1], out[0]);
            add_triangle(e00, e01, e11);
            add_triangle(e00, e11, e10);
          }
        }
      }
    }
  }

  vgr_v2::TriangleMesh mesh;
  mesh.vertices.resize(static_cast<Eigen::Index>(fractional.size()), 3);
  for (std::size_t v = 0; v < fractional.size(); ++v) mesh.vertices.row(static_cast<Eigen::Index>(v)) = fractional[v] * cell;
  mesh.faces.resize(static_cast<Eigen::Index>(faces.size()), 3);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    mesh.faces.row(static_cast<Eigen::Index>(f)) << faces[f][0], faces[f][1], faces[f][2];
  }
  return mesh;
}

}  // namespace vgr_app::testing
