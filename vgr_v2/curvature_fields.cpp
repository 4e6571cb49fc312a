#include "vgr_v2/curvature_fields.hpp"

#include <nanoflann.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "vgr_v2/curvature_measure.hpp"
#include "vgr_v2/detail/periodic_mesh.hpp"
#include "vgr_v2/numeric.hpp"
#include "vgr_v2/thread_pool.hpp"
#include "vgr_v2/threads.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_v2 {
namespace {

constexpr double LARGEST_BELOW_ONE = 0.9999999999999999;
constexpr std::size_t MAX_NEIGHBOURS = 4;

// Wrapped into [0, 1) and clamped so that a floored modulo of a tiny negative
// value (which gives exactly 1.0) stays inside the unit cube.
Points wrapped_unit_cube(const Points& fractional) {
  Points out(fractional.rows(), 3);
  for (Eigen::Index i = 0; i < fractional.rows(); ++i) {
    for (int c = 0; c < 3; ++c) out(i, c) = std::clamp(floor_mod1(fractional(i, c)), 0.0, LARGEST_BELOW_ONE);
  }
  return out;
}

struct PointCloud {
  const Points& points;
  std::size_t kdtree_get_point_count() const { return static_cast<std::size_t>(points.rows()); }
  double kdtree_get_pt(std::uint32_t i, std::size_t dim) const {
    return points(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(dim));
  }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};

using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, PointCloud>, PointCloud, 3>;

// The k nearest masters under the periodic distance, gathered over the 27
// image queries of one point. Each master is kept once, at its smallest image
// distance; ties are broken by the lower index, so the result is exactly the
// first k in (distance, index) order whatever the tree's traversal order.
class PeriodicNearest {
 public:
  explicit PeriodicNearest(std::size_t k) : capacity_(k) {}

  void clear() {
    count_ = 0;
    worst_ = std::numeric_limits<double>::max();
  }
  std::size_t size() const { return count_; }
  bool full() const { return count_ == capacity_; }
  std::uint32_t index(std::size_t i) const { return indices_[i]; }

  // nanoflann's leaf test is dist < worstDist(): the next double above the
  // worst kept distance, so that ties reach addPoint.
  double worstDist() const { return worst_; }

  bool addPoint(double dist, std::uint32_t index) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (indices_[i] != index) continue;
      if (dist >= distances_[i]) return true;
      for (std::size_t j = i + 1; j < count_; ++j) {
        distances_[j - 1] = distances_[j];
        indices_[j - 1] = indices_[j];
      }
      --count_;
      worst_ = std::numeric_limits<double>::max();
      break;
    }
    auto before = [&](std::size_t i) {
      return dist < distances_[i] || (dist == distances_[i] && index < indices_[i]);
    };
    if (count_ == capacity_ && !before(capacity_ - 1)) return true;
    std::size_t i = count_ < capacity_ ? count_ : capacity_ - 1;
    while (i > 0 && before(i - 1)) {
      distances_[i] = distances_[i - 1];
      indices_[i] = indices_[i - 1];
      --i;
    }
    distances_[i] = dist;
    indices_[i] = index;
    if (count_ < capacity_) ++count_;
    if (count_ == capacity_) {
      worst_ = std::nextafter(distances_[capacity_ - 1], std::numeric_limits<double>::infinity());
    }
    return true;
  }

 private:
  std::size_t capacity_;
  std::size_t count_ = 0;
  double worst_ = std::numeric_limits<double>::max();
  std::array<double, MAX_NEIGHBOURS> distances_{};
  std::array<std::uint32_t, MAX_NEIGHBOURS> indices_{};
};

// Per input vertex, the master of its canonical fractional key (the folding
// that `PeriodicMesh::from_mesh` applies).
IndexVector folded_masters(const TriangleMesh& mesh, const CellMatrix& cell_matrix) {
  return _canonical_fractional(transform_points(mesh.vertices, cell_matrix.inverse())).index;
}

}  // namespace

Vector _map_periodic_field_to_mesh(const PeriodicMesh& periodic, const Vector& master_values,
                                   const TriangleMesh& mesh) {
  const auto N = mesh.vertex_count();
  Vector values(N);
  if (N == 0) return values;
  const Points queries = wrapped_unit_cube(transform_points(mesh.vertices, periodic.inverse_cell_matrix));
  const Points samples = wrapped_unit_cube(periodic.master_vertices);
  const std::size_t k = std::min<std::size_t>(MAX_NEIGHBOURS, static_cast<std::size_t>(samples.rows()));
  if (k == 0) {
    values.setZero();
    return values;
  }
  const PointCloud cloud{samples};
  Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  // The home image first, so that its neighbours prune most of the others.
  std::array<std::array<double, 3>, 27> offsets{};
  std::size_t n = 1;
  for (int x = -1; x <= 1; ++x) {
    for (int y = -1; y <= 1; ++y) {
      for (int z = -1; z <= 1; ++z) {
        if (x != 0 || y != 0 || z != 0) offsets[n++] = {double(x), double(y), double(z)};
      }
    }
  }
  const CellMatrix& m = periodic.cell_matrix;
  // A vertex's value depends on its own neighbours only: blocks of vertices
  // run on all threads and give the same values on any number of them.
  constexpr Eigen::Index BLOCK = 1024;
  const auto blocks = static_cast<std::size_t>((N + BLOCK - 1) / BLOCK);
  auto block_values = [&](std::size_t b) {
    PeriodicNearest nearest(k);
    const Eigen::Index begin = static_cast<Eigen::Index>(b) * BLOCK, end = std::min(N, begin + BLOCK);
    for (Eigen::Index v = begin; v < end; ++v) {
      nearest.clear();
      for (const auto& o : offsets) {
        const double q[3] = {queries(v, 0) + o[0], queries(v, 1) + o[1], queries(v, 2) + o[2]};
        // An image farther from the unit cube than the k-th neighbour found so
        // far cannot contribute.
        double gap = 0.0;
        for (int c = 0; c < 3; ++c) {
          const double outside = q[c] < 0.0 ? -q[c] : (q[c] > 1.0 ? q[c] - 1.0 : 0.0);
          gap += outside * outside;
        }
        if (gap > nearest.worstDist()) continue;
        tree.findNeighbors(nearest, q, nanoflann::SearchParams());
      }
      double weighted = 0.0, total = 0.0;
      for (std::size_t j = 0; j < nearest.size(); ++j) {
        const auto i = static_cast<Eigen::Index>(nearest.index(j));
        double d[3];
        for (int c = 0; c < 3; ++c) {
          const double delta = queries(v, c) - samples(i, c);
          d[c] = delta - round_half_even(delta);
        }
        double squared = 0.0;
        for (int c = 0; c < 3; ++c) {
          const double x = d[0] * m(0, c) + d[1] * m(1, c) + d[2] * m(2, c);
          squared += x * x;
        }
        const double weight = 1.0 / std::max(squared, 1e-24);
        weighted += weight * master_values(i);
        total += weight;
      }
      values(v) = weighted / total;
    }
  };
  const int threads = static_cast<int>(std::min<std::size_t>(blocks, static_cast<std::size_t>(thread_count())));
  if (threads > 1) {
    ThreadPool pool(threads);
    pool.run(blocks, block_values);
  } else {
    for (std::size_t b = 0; b < blocks; ++b) block_values(b);
  }
  return values;
}

std::pair<double, double> curvature_metrics(const TriangleMesh& mesh, const CellMatrix& cell_matrix) {
  const auto measure = _curvature_and_error(PeriodicMesh::from_mesh(mesh, cell_matrix));
  return {measure.mean_absolute_curvature, measure.rms_curvature};
}

double mean_absolute_curvature(const TriangleMesh& mesh, const CellMatrix& cell_matrix) {
  return curvature_metrics(mesh, cell_matrix).first;
}

Vector absolute_mean_curvature_field(const TriangleMesh& mesh, const CellMatrix& cell_matrix) {
  const auto stored = mesh.point_data.find("absolute_mean_curvature");
  if (stored != mesh.point_data.end() && stored->second.size() == mesh.vertex_count()) return stored->second;
  const auto measure = _curvature_and_error(PeriodicMesh::from_mesh(mesh, cell_matrix));
  const IndexVector masters = folded_masters(mesh, cell_matrix);
  Vector values(mesh.vertex_count());
  for (Eigen::Index v = 0; v < values.size(); ++v) values(v) = measure.vertex_curvature(masters(v));
  return values;
}

Vector surface_absolute_mean_curvature_field(const TPS& surface, const TriangleMesh& output_mesh,
                                             const CellMatrix& cell_matrix, bool smoothed) {
  const bool have_smoothed = surface._smoothed_periodic_vertices && surface._smoothed_periodic_faces &&
                             surface._smoothed_periodic_shifts;
  if (smoothed && have_smoothed) {
    const PeriodicMesh periodic(*surface._smoothed_periodic_vertices, *surface._smoothed_periodic_faces,
                                *surface._smoothed_periodic_shifts, cell_matrix);
    return _map_periodic_field_to_mesh(periodic, _curvature_and_error(periodic).vertex_curvature, output_mesh);
  }
  if (surface.fractional_vertices.rows() > 0 && surface.periodic_facets.rows() > 0) {
    const PeriodicMesh periodic = PeriodicMesh::from_surface(surface, cell_matrix);
    return _map_periodic_field_to_mesh(periodic, _curvature_and_error(periodic).vertex_curvature, output_mesh);
  }
  const PeriodicMesh periodic = PeriodicMesh::from_mesh(output_mesh, cell_matrix);
  return _map_periodic_field_to_mesh(periodic, _curvature_and_error(periodic).vertex_curvature, output_mesh);
}

}  // namespace vgr_v2
