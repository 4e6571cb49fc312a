#include "vgr_app/cad/nurbs/patch_atlas.hpp"

#include <Eigen/Dense>
#include <nanoflann.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "vgr_v2/tps.hpp"

namespace vgr_app {

using vgr_v2::CellMatrix;
using vgr_v2::IndexVector;
using vgr_v2::Indices;
using vgr_v2::Points;

std::optional<PeriodicPatchSource> periodic_patch_source(const vgr_v2::TPS& surface) {
  if (!surface._smoothed_periodic_vertices || !surface._smoothed_periodic_faces ||
      !surface._smoothed_periodic_shifts || !surface._smoothed_periodic_regions) {
    return std::nullopt;
  }
  return PeriodicPatchSource{*surface._smoothed_periodic_vertices, *surface._smoothed_periodic_faces,
                             *surface._smoothed_periodic_shifts, *surface._smoothed_periodic_regions};
}

namespace {

// Cartesian points for nanoflann.
struct PointCloud {
  std::vector<std::array<double, 3>> points;
  std::size_t kdtree_get_point_count() const { return points.size(); }
  double kdtree_get_pt(std::size_t i, std::size_t d) const { return points[i][d]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};
using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, PointCloud>, PointCloud, 3,
                                                 std::size_t>;

// The single nearest point; among equally near points the one placed first
// (lowest `order`), so exact ties do not depend on the tree's traversal.
class FirstNearest {
 public:
  explicit FirstNearest(const std::vector<std::uint64_t>& order) : order_(order) {}
  void clear() {
    best_ = std::numeric_limits<double>::max();
    worst_ = std::numeric_limits<double>::max();
    index_ = NONE;
  }
  std::size_t size() const { return index_ == NONE ? 0 : 1; }
  bool full() const { return index_ != NONE; }
  // nanoflann keeps a point when its distance is below worstDist(): the next
  // double above the best, so that ties reach addPoint.
  double worstDist() const { return worst_; }
  bool addPoint(double dist, std::size_t index) {
    if (index_ == NONE || dist < best_ || (dist == best_ && order_[index] < order_[index_])) {
      best_ = dist;
      index_ = index;
      worst_ = std::nextafter(dist, std::numeric_limits<double>::infinity());
    }
    return true;
  }
  std::size_t index() const { return index_; }
  double squared_distance() const { return best_; }

 private:
  static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
  const std::vector<std::uint64_t>& order_;
  double best_ = std::numeric_limits<double>::max();
  double worst_ = std::numeric_limits<double>::max();
  std::size_t index_ = NONE;
};

void check_source(const PeriodicPatchSource& source) {
  const auto F = source.faces.rows();
  if (source.shifts.rows() != F || source.regions.size() != F) {
    throw std::invalid_argument("The periodic ring data is inconsistent: its faces, shifts and regions differ in number.");
  }
  if (F > 0 && (source.faces.minCoeff() < 0 || source.faces.maxCoeff() >= source.vertices.rows())) {
    throw std::invalid_argument("The periodic ring data is inconsistent: a face refers to a missing vertex.");
  }
}

struct Placement {
  std::array<std::int64_t, 3> lower{};  // smallest translation per axis
  std::array<std::int64_t, 3> count{};  // translations per axis
  std::int64_t total() const { return count[0] * count[1] * count[2]; }
  std::array<std::int64_t, 3> translation(std::int64_t t) const {
    return {lower[0] + t / (count[1] * count[2]), lower[1] + (t / count[2]) % count[1], lower[2] + t % count[2]};
  }
};

}  // namespace

GroupKeys _classify_mid_surface_patches(const vgr_v2::TriangleMesh& mid_surface, const PeriodicPatchSource& source,
                                        const CellMatrix& cell_matrix) {
  check_source(source);
  const auto N = mid_surface.face_count();
  GroupKeys keys(N, 4);
  if (N == 0) return keys;
  const auto F = source.faces.rows();
  if (F == 0) throw std::invalid_argument("The periodic ring data contains no triangles.");

  const CellMatrix inverse = cell_matrix.inverse();
  Points source_centroids(F, 3);
  for (Eigen::Index f = 0; f < F; ++f) {
    Eigen::RowVector3d sum = Eigen::RowVector3d::Zero();
    for (int k = 0; k < 3; ++k) {
      sum += source.vertices.row(source.faces(f, k)) +
             source.shifts.block<1, 3>(f, 3 * k).cast<double>();
    }
    source_centroids.row(f) = sum / 3.0;
  }
  Points mid_centroids(N, 3);
  for (Eigen::Index f = 0; f < N; ++f) {
    const Eigen::RowVector3d sum = mid_surface.vertices.row(mid_surface.faces(f, 0)) +
                                   mid_surface.vertices.row(mid_surface.faces(f, 1)) +
                                   mid_surface.vertices.row(mid_surface.faces(f, 2));
    mid_centroids.row(f) = (sum / 3.0) * inverse;
  }
  const Eigen::RowVector3d mid_min = mid_centroids.colwise().minCoeff(), mid_max = mid_centroids.colwise().maxCoeff();
  const Eigen::RowVector3d src_min = source_centroids.colwise().minCoeff(),
                           src_max = source_centroids.colwise().maxCoeff();
  Placement placement;
  for (int a = 0; a < 3; ++a) {
    placement.lower[a] = static_cast<std::int64_t>(std::floor(mid_min[a] - src_max[a])) - 1;
    const auto upper = static_cast<std::int64_t>(std::ceil(mid_max[a] - src_min[a])) + 1;
    placement.count[a] = upper - placement.lower[a] + 1;
  }

  // Cartesian corners of every source triangle at its own image, and each
  // triangle's reach: the largest distance of a corner from its centroid.
  vgr_v2::FaceTriangles corners(F, 9);
  std::vector<double> reach(static_cast<std::size_t>(F), 0.0);
  for (Eigen::Index f = 0; f < F; ++f) {
    const Eigen::RowVector3d centroid = source_centroids.row(f) * cell_matrix;
    for (int k = 0; k < 3; ++k) {
      const Eigen::RowVector3d corner = (source.vertices.row(source.faces(f, k)) +
                                         source.shifts.block<1, 3>(f, 3 * k).cast<double>()) * cell_matrix;
      corners.block<1, 3>(f, 3 * k) = corner;
      reach[static_cast<std::size_t>(f)] = std::max(reach[static_cast<std::size_t>(f)], (corner - centroid).norm());
    }
  }
  const double largest_reach = *std::max_element(reach.begin(), reach.end());

  // A midsurface triangle is a clipped piece of one source triangle, so the
  // source triangle that contains its centroid names its ring and image. The
  // nearest source centroid alone is not enough: the centroid of a thin piece
  // cut from a corner of a large triangle can lie nearer to the centroid of a
  // neighbouring ring's triangle. Every triangle containing the point has its
  // centroid within `largest_reach`, so the candidates are the copies whose
  // centroid lies that near; the one nearest as a triangle wins (then the
  // nearer centroid, then the copy placed first). Without any candidate
  // (a point far off the source) the nearest centroid decides.
  //
  // Every source centroid in every candidate image would be a tree of
  // hundreds of copies of the source. Only the copies near the midsurface
  // can be candidates: a copy farther than `margin` (fractional) along some
  // axis from every midsurface centroid is at least margin / |M^-1|_2 away in
  // Cartesian space. When every search stays within that distance, the
  // result equals the search over all copies; otherwise the search is
  // repeated over all of them.
  const double spectral_inverse = Eigen::JacobiSVD<CellMatrix>(inverse).singularValues()(0);
  const double search_squared = largest_reach * largest_reach * (1.0 + 1e-9) + 1e-300;
  const auto classify = [&](double margin) -> bool {
    PointCloud cloud;
    std::vector<std::uint64_t> order;
    std::vector<std::pair<std::int64_t, std::int64_t>> copies;  // (translation index, source face)
    for (std::int64_t t = 0; t < placement.total(); ++t) {
      const auto shift = placement.translation(t);
      for (Eigen::Index f = 0; f < F; ++f) {
        Eigen::RowVector3d placed = source_centroids.row(f);
        bool near = true;
        for (int a = 0; a < 3; ++a) {
          placed[a] += static_cast<double>(shift[a]);
          near = near && placed[a] >= mid_min[a] - margin && placed[a] <= mid_max[a] + margin;
        }
        if (!near) continue;
        const Eigen::RowVector3d cartesian = placed * cell_matrix;
        cloud.points.push_back({cartesian[0], cartesian[1], cartesian[2]});
        order.push_back(static_cast<std::uint64_t>(t) * static_cast<std::uint64_t>(F) + static_cast<std::uint64_t>(f));
        copies.emplace_back(t, f);
      }
    }
    if (cloud.points.empty()) return false;
    Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    FirstNearest nearest(order);
    const double exact_radius = margin / spectral_inverse;
    const double exact_squared = std::isfinite(exact_radius) ? exact_radius * exact_radius
                                                             : std::numeric_limits<double>::infinity();
    if (!(search_squared < exact_squared)) return false;
    std::vector<std::pair<std::size_t, double>> candidates;
    for (Eigen::Index f = 0; f < N; ++f) {
      const Eigen::RowVector3d q = mid_centroids.row(f) * cell_matrix;
      const double query[3] = {q[0], q[1], q[2]};
      std::size_t chosen = 0;
      if (tree.radiusSearch(query, search_squared, candidates, nanoflann::SearchParams(32, 0.0F, false)) > 0) {
        double best_triangle = std::numeric_limits<double>::infinity(), best_centroid = 0.0;
        for (const auto& [index, centroid_squared] : candidates) {
          const auto [t, face] = copies[index];
          // A triangle cannot be nearer than its centroid less its reach.
          const double lower = std::sqrt(centroid_squared) - reach[static_cast<std::size_t>(face)];
          if (lower > 0.0 && lower * lower > best_triangle) continue;
          const auto shift = placement.translation(t);
          const Eigen::RowVector3d offset =
              Eigen::RowVector3d(static_cast<double>(shift[0]), static_cast<double>(shift[1]),
                                 static_cast<double>(shift[2])) * cell_matrix;
          const double triangle = vgr_v2::point_triangle_squared_distance(
              q, corners.block<1, 3>(face, 0) + offset, corners.block<1, 3>(face, 3) + offset,
              corners.block<1, 3>(face, 6) + offset);
          const bool better = triangle < best_triangle ||
                              (triangle == best_triangle && (centroid_squared < best_centroid ||
                                                             (centroid_squared == best_centroid &&
                                                              order[index] < order[chosen])));
          if (better) {
            best_triangle = triangle;
            best_centroid = centroid_squared;
            chosen = index;
          }
        }
      } else {
        nearest.clear();
        tree.findNeighbors(nearest, query, nanoflann::SearchParams());
        if (!nearest.full() || !(nearest.squared_distance() < exact_squared)) return false;
        chosen = nearest.index();
      }
      const auto [t, face] = copies[chosen];
      const auto shift = placement.translation(t);
      keys.row(f) << source.regions(face), shift[0], shift[1], shift[2];
    }
    return true;
  };
  if (!classify(0.5)) classify(std::numeric_limits<double>::infinity());
  return keys;
}

namespace {

// Union-find with path halving; uniting makes the second root point to the first.
class DisjointSets {
 public:
  explicit DisjointSets(std::int64_t n) : parent_(static_cast<std::size_t>(n)) {
    for (std::size_t i = 0; i < parent_.size(); ++i) parent_[i] = static_cast<std::int64_t>(i);
  }
  std::int64_t find(std::int64_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }
  void unite(std::int64_t a, std::int64_t b) {
    const std::int64_t ra = find(a), rb = find(b);
    if (ra != rb) parent_[rb] = ra;
  }

 private:
  std::vector<std::int64_t> parent_;
};

}  // namespace

IndexVector _connected_patch_ids(const Indices& faces, const GroupKeys& group_keys) {
  const auto F = faces.rows();
  if (group_keys.rows() != F) {
    throw std::invalid_argument("The patch group keys do not match the midsurface triangles.");
  }
  // Every face slot as (smaller vertex, larger vertex, face), sorted: the
  // slots of one undirected edge are adjacent, in face order.
  std::vector<std::array<std::int64_t, 3>> slots;
  slots.reserve(static_cast<std::size_t>(3 * F));
  for (Eigen::Index f = 0; f < F; ++f) {
    for (int s = 0; s < 3; ++s) {
      const std::int64_t a = faces(f, s), b = faces(f, (s + 1) % 3);
      slots.push_back({std::min(a, b), std::max(a, b), f});
    }
  }
  std::sort(slots.begin(), slots.end());
  DisjointSets sets(F);
  for (std::size_t i = 0; i < slots.size();) {
    std::size_t j = i;
    while (j < slots.size() && slots[j][0] == slots[i][0] && slots[j][1] == slots[i][1]) ++j;
    if (j - i == 2) {
      const std::int64_t f = slots[i][2], g = slots[i + 1][2];
      if (group_keys.row(f) == group_keys.row(g)) sets.unite(f, g);
    }
    i = j;
  }
  IndexVector patch_ids(F);
  std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>, std::int64_t> numbers;
  for (Eigen::Index f = 0; f < F; ++f) {
    const auto key = std::make_tuple(group_keys(f, 0), group_keys(f, 1), group_keys(f, 2), group_keys(f, 3), sets.find(f));
    const auto [entry, inserted] = numbers.try_emplace(key, static_cast<std::int64_t>(numbers.size()));
    patch_ids(f) = entry->second;
  }
  return patch_ids;
}

AdaptivePatchRefinement _triangulate_adaptive_patches(const IndexVector& patch_ids,
                                                      const std::vector<std::int64_t>& unstable_patch_ids) {
  AdaptivePatchRefinement result{patch_ids, 0};
  std::int64_t next = patch_ids.size() > 0 ? patch_ids.maxCoeff() + 1 : 0;
  // Triangles of every patch, in index order.
  std::map<std::int64_t, std::vector<Eigen::Index>> members;
  for (Eigen::Index f = 0; f < patch_ids.size(); ++f) members[patch_ids(f)].push_back(f);
  std::set<std::int64_t> done;
  for (const std::int64_t patch : unstable_patch_ids) {
    if (!done.insert(patch).second) continue;  // listed twice: split once
    const auto found = members.find(patch);
    if (found == members.end() || found->second.size() <= 1) {
      throw _AdaptivePatchBuildError(patch, "OpenCascade could not build an individual NURBS triangle.");
    }
    for (std::size_t i = 1; i < found->second.size(); ++i) result.patch_ids(found->second[i]) = next++;
    result.added_patches += static_cast<std::int64_t>(found->second.size()) - 1;
  }
  return result;
}

}  // namespace vgr_app
