#include "vgr_app/solids/inversion_surface.hpp"

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "vgr_app/solids/mesh_solidification.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {

namespace {

using vgr_v2::Points;
using vgr_v2::TriangleMesh;

// Copies that only touch the box leave nothing after clipping.
constexpr double OVERLAP_TOLERANCE = 1e-9;
// The averaging radius of the smooth directions, in median edge lengths.
constexpr double SMOOTHING_EDGES = 2.0;
// An offset face whose doubled area vector, projected on its mid-surface
// face's, falls below this fraction of the face's own counts as folded (the
// margin keeps periodic copies, equal up to rounding, on the same side).
constexpr double UNFOLD_MINIMUM_RATIO = 0.05;
constexpr int UNFOLD_ROUNDS = 12;
// Border vertices of the grown surface this close (fractional, relative to
// 1 + |bound|) to a grown crop plane lie on it; the clipping leaves vertices
// within a few 1e-6 of its planes where they are.
constexpr double SEAM_TOLERANCE = 1e-5;
// The largest open border of the grown surface, as a fraction of the cell
// mesh's whole border, that still counts as the seams of a periodic mesh.
constexpr double OPEN_BORDER_FRACTION = 0.01;


// The length of the border edges with a vertex off the crop planes of the
// box [lower, upper] and one within [region_lower, region_upper].
double _open_border_length(const TriangleMesh& mesh, const Eigen::Matrix3d& inverse, const FractionalBound& lower,
                           const FractionalBound& upper, const Eigen::RowVector3d& region_lower,
                           const Eigen::RowVector3d& region_upper) {
  const Points fractional = vgr_v2::transform_points(mesh.vertices, inverse);
  auto on_plane = [&](Eigen::Index v) {
    for (int k = 0; k < 3; ++k) {
      const auto axis = static_cast<std::size_t>(k);
      for (const double bound : {lower[axis], upper[axis]}) {
        if (std::abs(fractional(v, k) - bound) <= SEAM_TOLERANCE * (1.0 + std::abs(bound))) return true;
      }
    }
    return false;
  };
  const DirectedEdges border = _directed_boundary_edges(mesh.faces);
  double length = 0.0;
  auto in_region = [&](Eigen::Index v) {
    return (fractional.row(v).array() >= region_lower.array()).all() &&
           (fractional.row(v).array() <= region_upper.array()).all();
  };
  for (Eigen::Index e = 0; e < border.rows(); ++e) {
    if (on_plane(border(e, 0)) && on_plane(border(e, 1))) continue;
    if (!in_region(border(e, 0)) && !in_region(border(e, 1))) continue;
    length += (mesh.vertices.row(border(e, 0)) - mesh.vertices.row(border(e, 1))).norm();
  }
  return length;
}

}  // namespace

std::vector<double> _sorted_edge_lengths(const TriangleMesh& mesh) {
  std::vector<double> lengths;
  lengths.reserve(static_cast<std::size_t>(3 * mesh.face_count()));
  for (Eigen::Index f = 0; f < mesh.face_count(); ++f) {
    for (int c = 0; c < 3; ++c) {
      lengths.push_back((mesh.vertices.row(mesh.faces(f, c)) - mesh.vertices.row(mesh.faces(f, (c + 1) % 3))).norm());
    }
  }
  std::sort(lengths.begin(), lengths.end());
  return lengths;
}

void _unfold_normals(const TriangleMesh& mesh, Points& normals, const Points& smooth, double half_thickness) {
  std::vector<bool> replaced(static_cast<std::size_t>(mesh.vertex_count()), false);
  for (int round = 0; round < UNFOLD_ROUNDS; ++round) {
    std::vector<bool> mark(replaced.size(), false);
    bool folded = false;
    for (Eigen::Index f = 0; f < mesh.face_count(); ++f) {
      const Eigen::RowVector3d a = mesh.vertices.row(mesh.faces(f, 0));
      const Eigen::RowVector3d ab = mesh.vertices.row(mesh.faces(f, 1)) - a;
      const Eigen::RowVector3d ac = mesh.vertices.row(mesh.faces(f, 2)) - a;
      const Eigen::RowVector3d face = ab.cross(ac);
      bool face_folded = false;
      for (const double side : {1.0, -1.0}) {
        const Eigen::RowVector3d oa = side * half_thickness * normals.row(mesh.faces(f, 0));
        const Eigen::RowVector3d ob = side * half_thickness * normals.row(mesh.faces(f, 1));
        const Eigen::RowVector3d oc = side * half_thickness * normals.row(mesh.faces(f, 2));
        const Eigen::RowVector3d offset_face = (ab + ob - oa).cross(ac + oc - oa);
        face_folded = face_folded || offset_face.dot(face) <= UNFOLD_MINIMUM_RATIO * face.squaredNorm();
      }
      if (!face_folded) continue;
      folded = true;
      for (int c = 0; c < 3; ++c) mark[static_cast<std::size_t>(mesh.faces(f, c))] = true;
    }
    if (!folded) return;
    // The folded faces' vertices and their neighbours take the smooth field.
    std::vector<bool> grow = mark;
    for (Eigen::Index f = 0; f < mesh.face_count(); ++f) {
      bool touches = false;
      for (int c = 0; c < 3; ++c) touches = touches || mark[static_cast<std::size_t>(mesh.faces(f, c))];
      if (touches) {
        for (int c = 0; c < 3; ++c) grow[static_cast<std::size_t>(mesh.faces(f, c))] = true;
      }
    }
    bool changed = false;
    for (Eigen::Index v = 0; v < mesh.vertex_count(); ++v) {
      if (grow[static_cast<std::size_t>(v)] && !replaced[static_cast<std::size_t>(v)]) {
        normals.row(v) = smooth.row(v);
        replaced[static_cast<std::size_t>(v)] = true;
        changed = true;
      }
    }
    if (!changed) return;
  }
}

Points _smooth_vertex_normals(const TriangleMesh& mesh, double radius) {
  const Eigen::Index n = mesh.vertex_count();
  const Eigen::Index m = mesh.face_count();
  Points centroids(m, 3), face_vectors(m, 3);
  Points ring = Points::Zero(n, 3);
  for (Eigen::Index f = 0; f < m; ++f) {
    const Eigen::RowVector3d a = mesh.vertices.row(mesh.faces(f, 0));
    const Eigen::RowVector3d b = mesh.vertices.row(mesh.faces(f, 1));
    const Eigen::RowVector3d c = mesh.vertices.row(mesh.faces(f, 2));
    centroids.row(f) = (a + b + c) / 3.0;
    face_vectors.row(f) = (b - a).cross(c - a);
    for (int k = 0; k < 3; ++k) ring.row(mesh.faces(f, k)) += face_vectors.row(f);
  }
  if (m == 0 || !(radius > 0.0) || !std::isfinite(radius)) return ring.rowwise().normalized();

  // Faces binned on a grid of cells one radius wide (counting sort).
  const Eigen::RowVector3d origin = centroids.colwise().minCoeff();
  const Eigen::RowVector3d extent = centroids.colwise().maxCoeff() - origin;
  std::array<std::int64_t, 3> dims{};
  for (int k = 0; k < 3; ++k) dims[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(extent(k) / radius) + 1;
  auto cell_of = [&](const Eigen::RowVector3d& p, int k) {
    const auto d = static_cast<std::int64_t>(std::floor((p(k) - origin(k)) / radius));
    return std::clamp<std::int64_t>(d, 0, dims[static_cast<std::size_t>(k)] - 1);
  };
  auto flat = [&](std::int64_t i, std::int64_t j, std::int64_t k) { return (i * dims[1] + j) * dims[2] + k; };
  std::vector<std::int64_t> start(static_cast<std::size_t>(dims[0] * dims[1] * dims[2] + 1), 0);
  std::vector<std::int64_t> bin(static_cast<std::size_t>(m));
  for (Eigen::Index f = 0; f < m; ++f) {
    const Eigen::RowVector3d p = centroids.row(f);
    bin[static_cast<std::size_t>(f)] = flat(cell_of(p, 0), cell_of(p, 1), cell_of(p, 2));
    ++start[static_cast<std::size_t>(bin[static_cast<std::size_t>(f)] + 1)];
  }
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<Eigen::Index> sorted(static_cast<std::size_t>(m));
  {
    std::vector<std::int64_t> next(start.begin(), start.end() - 1);
    for (Eigen::Index f = 0; f < m; ++f) {
      sorted[static_cast<std::size_t>(next[static_cast<std::size_t>(bin[static_cast<std::size_t>(f)])]++)] = f;
    }
  }

  Points normals(n, 3);
  const double r2 = radius * radius;
  for (Eigen::Index v = 0; v < n; ++v) {
    const Eigen::RowVector3d p = mesh.vertices.row(v);
    const Eigen::RowVector3d own = ring.row(v);
    Eigen::RowVector3d sum = Eigen::RowVector3d::Zero();
    const std::int64_t ci = cell_of(p, 0), cj = cell_of(p, 1), ck = cell_of(p, 2);
    for (std::int64_t i = std::max<std::int64_t>(0, ci - 1); i <= std::min(dims[0] - 1, ci + 1); ++i) {
      for (std::int64_t j = std::max<std::int64_t>(0, cj - 1); j <= std::min(dims[1] - 1, cj + 1); ++j) {
        for (std::int64_t k = std::max<std::int64_t>(0, ck - 1); k <= std::min(dims[2] - 1, ck + 1); ++k) {
          const std::int64_t b = flat(i, j, k);
          for (std::int64_t s = start[static_cast<std::size_t>(b)]; s < start[static_cast<std::size_t>(b + 1)]; ++s) {
            const Eigen::Index f = sorted[static_cast<std::size_t>(s)];
            const double d2 = (centroids.row(f) - p).squaredNorm();
            if (d2 >= r2 || face_vectors.row(f).dot(own) <= 0.0) continue;
            const double w = 1.0 - d2 / r2;
            sum += (w * w) * face_vectors.row(f);
          }
        }
      }
    }
    const double length = sum.norm();
    normals.row(v) = length > 0.0 && std::isfinite(length) ? Eigen::RowVector3d(sum / length) : own.normalized();
  }
  return normals;
}

Points _covering_origins(const Eigen::RowVector3d& source_lower, const Eigen::RowVector3d& source_upper,
                         const Eigen::RowVector3d& origin, const FractionalBound& lower,
                         const FractionalBound& upper) {
  std::array<std::int64_t, 3> first{}, last{};
  std::int64_t count = 1;
  for (int k = 0; k < 3; ++k) {
    const auto axis = static_cast<std::size_t>(k);
    // Copy n reaches in when source_upper + origin + n > lower and
    // source_lower + origin + n < upper.
    first[axis] = static_cast<std::int64_t>(
                      std::floor(lower[axis] - source_upper(k) - origin(k) + OVERLAP_TOLERANCE)) + 1;
    last[axis] = static_cast<std::int64_t>(
                     std::ceil(upper[axis] - source_lower(k) - origin(k) - OVERLAP_TOLERANCE)) - 1;
    count *= std::max<std::int64_t>(0, last[axis] - first[axis] + 1);
  }
  Points origins(count, 3);
  Eigen::Index row = 0;
  for (std::int64_t i = first[0]; i <= last[0]; ++i) {
    for (std::int64_t j = first[1]; j <= last[1]; ++j) {
      for (std::int64_t k = first[2]; k <= last[2]; ++k) {
        origins.row(row++) = origin + Eigen::RowVector3d(double(i), double(j), double(k));
      }
    }
  }
  return origins;
}

std::pair<FractionalBound, FractionalBound> _grown_window(const vgr_v2::CellMatrix& cell_matrix,
                                                          const FractionalBound& lower, const FractionalBound& upper,
                                                          double margin_mm) {
  const Eigen::Matrix3d inverse = cell_matrix.inverse();
  std::pair<FractionalBound, FractionalBound> grown;
  for (int k = 0; k < 3; ++k) {
    const auto axis = static_cast<std::size_t>(k);
    // Fractional coordinate k grows by |column k of the inverse| per mm
    // across its planes.
    const double margin = margin_mm * inverse.col(k).norm();
    grown.first[axis] = lower[axis] - margin;
    grown.second[axis] = upper[axis] + margin;
  }
  return grown;
}

TriangleMesh _materialize_lattice_copies(const TriangleMesh& cell_mesh, const Eigen::RowVector3d& origin,
                                         const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& lower,
                                         const FractionalBound& upper) {
  const Points fractional = vgr_v2::transform_points(cell_mesh.vertices, cell_matrix.inverse());
  const Points origins =
      _covering_origins(fractional.colwise().minCoeff(), fractional.colwise().maxCoeff(), origin, lower, upper);
  return materialize_periodic_mesh(cell_mesh, origins, cell_matrix, lower, upper);
}

std::optional<InversionSurface> _inversion_surface(const PeriodicSurfaceSource& source, double thickness_mm,
                                                   const vgr_v2::CellMatrix& cell_matrix,
                                                   const FractionalBound& fractional_lower,
                                                   const FractionalBound& fractional_upper) {
  if (!source.available()) throw std::invalid_argument("The periodic surface of the mid-surface is not available.");
  TriangleMesh cell_mesh =
      vgr_v2::remove_unreferenced_vertices(TriangleMesh(source.cell_mesh->vertices, source.cell_mesh->faces));
  if (!vgr_v2::has_consistent_winding(cell_mesh.faces)) {
    cell_mesh.faces = vgr_v2::consistently_wound_faces(cell_mesh.faces);
  }
  if (!vgr_v2::has_consistent_winding(cell_mesh.faces)) {
    throw std::runtime_error("The periodic surface has inconsistent triangle winding.");
  }

  const std::vector<double> lengths = _sorted_edge_lengths(cell_mesh);
  const double radius = SMOOTHING_EDGES * lengths[lengths.size() / 2];
  const double margin_mm = thickness_mm + lengths.back() + radius;
  const Eigen::Matrix3d inverse = cell_matrix.inverse();
  const Points fractional = vgr_v2::transform_points(cell_mesh.vertices, inverse);
  const Eigen::RowVector3d origin = source.fractional_origins->row(0);
  InversionSurface grown;
  std::tie(grown.lower, grown.upper) = _grown_window(cell_matrix, fractional_lower, fractional_upper, margin_mm);
  grown.mesh = _materialize_lattice_copies(cell_mesh, origin, cell_matrix, grown.lower, grown.upper);
  if (!vgr_v2::has_consistent_winding(grown.mesh.faces)) {
    throw std::runtime_error("The grown periodic surface has inconsistent triangle winding.");
  }
  // A copy that does not join its neighbours (a mesh that is not periodic)
  // would bring walls of its own into the box. Copies clipped separately
  // near the grown planes may leave a few seam points there apart, far
  // outside the box: only the open border within half the margin counts.
  Eigen::RowVector3d near_lower, near_upper;
  for (int k = 0; k < 3; ++k) {
    const auto axis = static_cast<std::size_t>(k);
    near_lower(k) = (fractional_lower[axis] + grown.lower[axis]) / 2.0;
    near_upper(k) = (fractional_upper[axis] + grown.upper[axis]) / 2.0;
  }
  const double open_length =
      _open_border_length(grown.mesh, inverse, grown.lower, grown.upper, near_lower, near_upper);
  // The whole border of the cell mesh: crop planes beyond it, region all of it.
  const Eigen::RowVector3d cell_lower = fractional.colwise().minCoeff();
  const Eigen::RowVector3d cell_upper = fractional.colwise().maxCoeff();
  const double cell_border =
      _open_border_length(cell_mesh, inverse, {cell_lower(0) - 1.0, cell_lower(1) - 1.0, cell_lower(2) - 1.0},
                          {cell_upper(0) + 1.0, cell_upper(1) + 1.0, cell_upper(2) + 1.0}, cell_lower, cell_upper);
  if (open_length > OPEN_BORDER_FRACTION * cell_border) return std::nullopt;

  // Copies of a cell vertex take its periodic normal, as the mid-surface in
  // the box has it; the new vertices on the grown crop planes keep their own
  // (the smooth one where their ring sums to nothing).
  const Points smooth = _smooth_vertex_normals(grown.mesh, radius);
  try {
    grown.normals = _periodic_vertex_normals(grown.mesh, cell_matrix);
  } catch (const std::runtime_error&) {
    grown.normals = smooth;
  }
  const Points cell_normals = _periodic_vertex_normals(cell_mesh, cell_matrix);
  const Eigen::Index n = cell_mesh.vertex_count();
  const Eigen::Index g = grown.mesh.vertex_count();
  Points keys(n + g, 3);
  keys.topRows(n) = _periodic_class_keys(fractional);
  keys.bottomRows(g) =
      _periodic_class_keys(vgr_v2::transform_points(grown.mesh.vertices, inverse).rowwise() - origin);
  const vgr_v2::UniqueRows classes = vgr_v2::unique_rows(keys);
  std::vector<Eigen::Index> member(static_cast<std::size_t>(classes.rows.rows()), -1);
  for (Eigen::Index v = 0; v < n; ++v) member[static_cast<std::size_t>(classes.inverse(v))] = v;
  for (Eigen::Index v = 0; v < g; ++v) {
    const Eigen::Index cell_vertex = member[static_cast<std::size_t>(classes.inverse(n + v))];
    if (cell_vertex >= 0) grown.normals.row(v) = cell_normals.row(cell_vertex);
  }
  _unfold_normals(grown.mesh, grown.normals, smooth, thickness_mm / 2.0);
  return grown;
}

}  // namespace vgr_app
