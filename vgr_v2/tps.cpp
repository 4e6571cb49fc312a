#include "vgr_v2/tps.hpp"

#include <bit>
#include <unordered_map>

#include "vgr_v2/errors.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/unit_cell.hpp"

namespace vgr_v2 {
namespace {

// Exact coordinates as a hash key; adding 0 turns -0 into +0 so that both
// zeros meet.
struct PointKey {
  std::array<std::uint64_t, 3> bits;
  bool operator==(const PointKey&) const = default;
};
struct PointKeyHash {
  std::size_t operator()(const PointKey& key) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (auto b : key.bits) h = (h ^ b) * 0x100000001B3ULL + (h >> 29);
    return static_cast<std::size_t>(h);
  }
};

struct EdgeOccurrence {
  std::int64_t ring;
  bool forward;
};

struct Neighbour {
  std::int64_t ring;
  bool must_differ;
};

}  // namespace

RingTriangulation _triangulate_rings(const std::vector<Points>& ring_vertices) {
  const auto ring_count = static_cast<std::int64_t>(ring_vertices.size());
  std::int64_t point_total = 0;
  for (std::int64_t r = 0; r < ring_count; ++r) {
    const auto k = ring_vertices[static_cast<std::size_t>(r)].rows();
    if (k < 3) throw LQXParseError("Кольцо " + std::to_string(r + 1) + " имеет неверную форму.");
    point_total += k;
  }

  // Vertex numbering: first-seen points of ring 1, its centre, ring 2, ...
  std::vector<std::array<double, 3>> vertices;
  vertices.reserve(static_cast<std::size_t>(point_total + ring_count));
  std::unordered_map<PointKey, std::int64_t, PointKeyHash> seen;
  seen.reserve(static_cast<std::size_t>(point_total));
  std::vector<std::vector<std::int64_t>> ring_indexes(static_cast<std::size_t>(ring_count));
  std::vector<std::int64_t> centres(static_cast<std::size_t>(ring_count));
  for (std::int64_t r = 0; r < ring_count; ++r) {
    const Points& ring = ring_vertices[static_cast<std::size_t>(r)];
    auto& indexes = ring_indexes[static_cast<std::size_t>(r)];
    indexes.reserve(static_cast<std::size_t>(ring.rows()));
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    for (Eigen::Index j = 0; j < ring.rows(); ++j) {
      const std::array<double, 3> p{ring(j, 0), ring(j, 1), ring(j, 2)};
      for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += p[static_cast<std::size_t>(c)];
      const auto next_index = static_cast<std::int64_t>(vertices.size());
      // NaN equals nothing, not even itself.
      if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
        vertices.push_back(p);
        indexes.push_back(next_index);
        continue;
      }
      const PointKey key{{std::bit_cast<std::uint64_t>(p[0] + 0.0), std::bit_cast<std::uint64_t>(p[1] + 0.0),
                          std::bit_cast<std::uint64_t>(p[2] + 0.0)}};
      const auto [it, inserted] = seen.try_emplace(key, next_index);
      if (inserted) vertices.push_back(p);
      indexes.push_back(it->second);
    }
    const auto k = static_cast<double>(ring.rows());
    centres[static_cast<std::size_t>(r)] = static_cast<std::int64_t>(vertices.size());
    vertices.push_back({sum[0] / k, sum[1] / k, sum[2] / k});
  }

  // Occurrences of every undirected edge, edges in order of first appearance.
  std::unordered_map<std::uint64_t, std::size_t> edge_slot;
  std::vector<std::vector<EdgeOccurrence>> edge_occurrences;
  edge_slot.reserve(static_cast<std::size_t>(point_total));
  for (std::int64_t r = 0; r < ring_count; ++r) {
    const auto& indexes = ring_indexes[static_cast<std::size_t>(r)];
    for (std::size_t j = 0; j < indexes.size(); ++j) {
      const auto a = indexes[j], b = indexes[(j + 1) % indexes.size()];
      const auto key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | static_cast<std::uint64_t>(std::max(a, b));
      const auto [it, inserted] = edge_slot.try_emplace(key, edge_occurrences.size());
      if (inserted) edge_occurrences.emplace_back();
      edge_occurrences[it->second].push_back({r, a < b});
    }
  }
  std::vector<std::vector<Neighbour>> neighbours(static_cast<std::size_t>(ring_count));
  for (const auto& occurrences : edge_occurrences) {
    if (occurrences.size() != 2) continue;
    const bool must_differ = occurrences[0].forward == occurrences[1].forward;
    neighbours[static_cast<std::size_t>(occurrences[0].ring)].push_back({occurrences[1].ring, must_differ});
    neighbours[static_cast<std::size_t>(occurrences[1].ring)].push_back({occurrences[0].ring, must_differ});
  }

  // Depth-first orientation; a ring visited once keeps its flip, so
  // conflicts of non-orientable input stay as they are.
  std::vector<char> visited(static_cast<std::size_t>(ring_count), 0), flipped(static_cast<std::size_t>(ring_count), 0);
  std::vector<std::int64_t> stack;
  for (std::int64_t start = 0; start < ring_count; ++start) {
    if (visited[static_cast<std::size_t>(start)]) continue;
    visited[static_cast<std::size_t>(start)] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const auto ring = stack.back();
      stack.pop_back();
      for (const auto& neighbour : neighbours[static_cast<std::size_t>(ring)]) {
        const auto n = static_cast<std::size_t>(neighbour.ring);
        if (visited[n]) continue;
        visited[n] = 1;
        flipped[n] =
            static_cast<char>(flipped[static_cast<std::size_t>(ring)] != static_cast<char>(neighbour.must_differ));
        stack.push_back(neighbour.ring);
      }
    }
  }

  RingTriangulation result;
  result.fractional_vertices.resize(static_cast<Eigen::Index>(vertices.size()), 3);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      result.fractional_vertices(static_cast<Eigen::Index>(i), c) = vertices[i][static_cast<std::size_t>(c)];
    }
  }
  result.periodic_facets.resize(point_total, 3);
  result.facets.resize(point_total, 3);
  result.periodic_face_regions.resize(point_total);
  Eigen::Index f = 0;
  for (std::int64_t r = 0; r < ring_count; ++r) {
    const auto& indexes = ring_indexes[static_cast<std::size_t>(r)];
    const auto centre = centres[static_cast<std::size_t>(r)];
    const bool flip = flipped[static_cast<std::size_t>(r)] != 0;
    for (std::size_t j = 0; j < indexes.size(); ++j, ++f) {
      const auto a = indexes[j], b = indexes[(j + 1) % indexes.size()];
      result.periodic_facets.row(f) << a, centre, b;
      if (flip) {
        result.facets.row(f) << b, centre, a;
      } else {
        result.facets.row(f) << a, centre, b;
      }
      result.periodic_face_regions(f) = r;
    }
  }
  return result;
}

TPS::TPS(std::string path_, std::string name_, std::string rings_, const std::vector<double>& lengths,
         const std::vector<double>& angles, const std::vector<Points>& ring_vertices,
         std::vector<std::string> ring_types_)
    : path(std::move(path_)), name(std::move(name_)), rings(std::move(rings_)), ring_types(std::move(ring_types_)) {
  ocs = cell_matrix_from_parameters(lengths, angles);
  for (std::size_t k = 0; k < 3; ++k) {
    bound_sizes[k] = lengths[k];
    bound_degrees[k] = angles[k];
  }
  if (ring_types.empty()) ring_types.assign(ring_vertices.size(), std::string());
  ring_sizes.reserve(ring_vertices.size());
  for (const auto& ring : ring_vertices) ring_sizes.push_back(ring.rows());

  auto triangulation = _triangulate_rings(ring_vertices);
  fractional_vertices = std::move(triangulation.fractional_vertices);
  periodic_facets = std::move(triangulation.periodic_facets);
  facets = std::move(triangulation.facets);
  periodic_face_regions = std::move(triangulation.periodic_face_regions);
  vertices = transform_points(fractional_vertices, ocs);
  mesh = TriangleMesh(vertices, facets);
  cell = create_cell();
  topology_info = _periodic_topology_info(*this);
}

TriangleMesh TPS::create_cell() const {
  Points corners(8, 3);
  corners << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1;
  corners.array() -= 0.5;
  Indices faces(12, 3);
  faces << 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5;
  return TriangleMesh(transform_points(corners, ocs), std::move(faces));
}

std::array<Eigen::RowVector3d, 3> TPS::true_coords() const {
  return {Eigen::RowVector3d(ocs.row(0)), Eigen::RowVector3d(ocs.row(1)), Eigen::RowVector3d(ocs.row(2))};
}

}  // namespace vgr_v2
