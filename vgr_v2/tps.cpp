/*
 * Turns the rings of a periodic surface into triangles and fills a TPS from them.
 * _triangulate_rings merges equal points into shared vertices, fans each ring around its centre,
 * and asks orientation_flips which rings to reverse so that neighbours across a shared edge can
 * wind alike. The TPS constructor runs it on fractional coordinates, computes the topology record
 * from the result, and only then maps the points to Cartesian space with the cell matrix. Large
 * temporaries are released as soon as the next step can do without them.
 */
#include "vgr_v2/tps.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "vgr_v2/adjacency.hpp"
#include "vgr_v2/detail/periodic_mesh.hpp"
#include "vgr_v2/detail/tps.hpp"
#include "vgr_v2/errors.hpp"
#include "vgr_v2/integer_key_hash.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/unit_cell.hpp"

namespace vgr_v2 {
namespace {

// Frees a container's storage now.
template <typename Container>
void release(Container& c) {
  // The swap hands the storage to an empty temporary, whose destructor frees it; clear() would
  // keep the capacity.
  Container().swap(c);
}

}  // namespace

// A ring of k points yields k triangles (point, centre, next point), so slot numbers double as
// face indexes: rings of 3 and 4 points give faces 0 to 2 and 3 to 6. The rings come in by value
// so that they can be freed midway.
RingTriangulation _triangulate_rings(std::vector<Points> ring_vertices) {
  const auto ring_count = static_cast<std::int64_t>(ring_vertices.size());
  // Ring r's points are slots ring_start[r] .. ring_start[r + 1] of the flat
  // arrays below.
  std::vector<std::int64_t> ring_start(static_cast<std::size_t>(ring_count) + 1, 0);
  for (std::int64_t r = 0; r < ring_count; ++r) {
    const auto k = ring_vertices[static_cast<std::size_t>(r)].rows();
    if (k < 3) throw LQXParseError("Кольцо " + std::to_string(r + 1) + " имеет неверную форму.");
    // Running totals: ring sizes 4 and 3 give starts 0, 4, 7, so the last entry is the number of
    // slots.
    ring_start[static_cast<std::size_t>(r) + 1] = ring_start[static_cast<std::size_t>(r)] + k;
  }
  const std::int64_t point_total = ring_start.back();

  // Vertex numbering: first-seen points of ring 1, its centre, ring 2, ...
  // Points meet when their coordinates are equal as doubles: the bits of
  // x + 0, so that -0 and +0 meet; NaN equals nothing, not even itself.
  std::vector<std::array<double, 3>> vertices;
  std::unordered_map<std::array<std::uint64_t, 3>, std::int64_t, IntegerKeyHash> seen;
  seen.reserve(static_cast<std::size_t>(point_total));
  std::vector<std::int64_t> slot_vertex(static_cast<std::size_t>(point_total));
  std::vector<std::int64_t> centres(static_cast<std::size_t>(ring_count));
  for (std::int64_t r = 0; r < ring_count; ++r) {
    const Points& ring = ring_vertices[static_cast<std::size_t>(r)];
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    for (Eigen::Index j = 0; j < ring.rows(); ++j) {
      const std::array<double, 3> p{ring(j, 0), ring(j, 1), ring(j, 2)};
      // The centre averages slots, not distinct vertices, so a point repeated within the ring
      // counts each time.
      for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += p[static_cast<std::size_t>(c)];
      const auto next_index = static_cast<std::int64_t>(vertices.size());
      auto& slot = slot_vertex[static_cast<std::size_t>(ring_start[static_cast<std::size_t>(r)] + j)];
      // A NaN point bypasses the map, because two NaNs with the same bits would otherwise be
      // merged there.
      if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
        vertices.push_back(p);
        slot = next_index;
        continue;
      }
      const std::array<std::uint64_t, 3> key{std::bit_cast<std::uint64_t>(p[0] + 0.0),
                                             std::bit_cast<std::uint64_t>(p[1] + 0.0),
                                             std::bit_cast<std::uint64_t>(p[2] + 0.0)};
      // next_index is stored only for a new key; a known key yields the vertex made earlier,
      // possibly by another ring.
      const auto [it, inserted] = seen.try_emplace(key, next_index);
      if (inserted) vertices.push_back(p);
      slot = it->second;
    }
    const auto k = static_cast<double>(ring.rows());
    // The centre is appended without entering the map, so it never merges with a ring point or
    // another centre.
    centres[static_cast<std::size_t>(r)] = static_cast<std::int64_t>(vertices.size());
    vertices.push_back({sum[0] / k, sum[1] / k, sum[2] / k});
  }
  // Released for real (assigning {} would keep the storage): the rest of
  // the triangulation needs only the vertex of every ring slot.
  release(seen);
  release(ring_vertices);
  RingTriangulation result;
  result.fractional_vertices.resize(static_cast<Eigen::Index>(vertices.size()), 3);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      result.fractional_vertices(static_cast<Eigen::Index>(i), c) = vertices[i][static_cast<std::size_t>(c)];
    }
  }
  release(vertices);

  // Ring edges: slot s joins its vertex to the next one of its ring. Sorted
  // by undirected edge and then slot, the occurrences of an edge are one run
  // in order of appearance; an edge of exactly two occurrences joins their
  // rings, the pairs taken in order of the edges' first appearance.
  std::vector<std::int64_t> ring_of_slot(static_cast<std::size_t>(point_total));
  // Wraps at the end of the ring: with starts 0, 4, 7, slot 3 is followed by 0 and slot 6 by 4. It
  // reads ring_of_slot, which the loop below must fill before the first call.
  auto next_slot = [&](std::int64_t slot) {
    const auto r = static_cast<std::size_t>(ring_of_slot[static_cast<std::size_t>(slot)]);
    return slot + 1 < ring_start[r + 1] ? slot + 1 : ring_start[r];
  };
  for (std::int64_t r = 0; r < ring_count; ++r) {
    for (auto slot = ring_start[static_cast<std::size_t>(r)]; slot < ring_start[static_cast<std::size_t>(r) + 1]; ++slot) {
      ring_of_slot[static_cast<std::size_t>(slot)] = r;
    }
  }
  struct EdgeSlot {
    std::int64_t lo, hi, slot;
    bool operator<(const EdgeSlot& o) const {
      return lo != o.lo ? lo < o.lo : (hi != o.hi ? hi < o.hi : slot < o.slot);
    }
  };
  std::vector<EdgeSlot> edge_slots(static_cast<std::size_t>(point_total));
  for (std::int64_t slot = 0; slot < point_total; ++slot) {
    const auto a = slot_vertex[static_cast<std::size_t>(slot)], b = slot_vertex[static_cast<std::size_t>(next_slot(slot))];
    // Ordering the ends makes the key independent of direction: an edge walked from 5 to 2 and one
    // walked from 2 to 5 both become (2, 5).
    edge_slots[static_cast<std::size_t>(slot)] = {std::min(a, b), std::max(a, b), slot};
  }
  std::sort(edge_slots.begin(), edge_slots.end());
  struct Join {
    std::int64_t first_slot, ring_a, ring_b;
    unsigned char must_differ;
  };
  std::vector<Join> joins;
  auto forward = [&](std::int64_t slot) {
    return slot_vertex[static_cast<std::size_t>(slot)] < slot_vertex[static_cast<std::size_t>(next_slot(slot))];
  };
  for (std::size_t i = 0; i < edge_slots.size();) {
    std::size_t j = i + 1;
    while (j < edge_slots.size() && edge_slots[j].lo == edge_slots[i].lo && edge_slots[j].hi == edge_slots[i].hi) ++j;
    // A single occurrence is a boundary, and three or more name no unique pair of neighbours, so
    // neither constrains the windings.
    if (j - i == 2) {
      const auto s0 = edge_slots[i].slot, s1 = edge_slots[i + 1].slot;
      // Two rings that run along a shared edge the same way have opposite windings.
      joins.push_back({s0, ring_of_slot[static_cast<std::size_t>(s0)], ring_of_slot[static_cast<std::size_t>(s1)],
                       static_cast<unsigned char>(forward(s0) == forward(s1))});
    }
    i = j;
  }
  release(edge_slots);
  // The runs came out in vertex order. A slot belongs to one run only, so first slots are distinct
  // and the unstable sort still has one possible result.
  std::sort(joins.begin(), joins.end(), [](const Join& x, const Join& y) { return x.first_slot < y.first_slot; });
  std::vector<unsigned char> flipped;
  {
    const AdjacencyList graph = build_adjacency(ring_count, static_cast<std::int64_t>(joins.size()), [&](std::int64_t p) {
      return std::pair{joins[static_cast<std::size_t>(p)].ring_a, joins[static_cast<std::size_t>(p)].ring_b};
    });
    std::vector<unsigned char> must_differ(joins.size());
    // Keeps the order of joins, so entry p describes the same pair that build_adjacency received
    // as p.
    for (std::size_t p = 0; p < joins.size(); ++p) must_differ[p] = joins[p].must_differ;
    release(joins);
    flipped = orientation_flips(graph, must_differ);
  }
  result.periodic_facets.resize(point_total, 3);
  result.facets.resize(point_total, 3);
  result.periodic_face_regions.resize(point_total);
  for (std::int64_t f = 0; f < point_total; ++f) {
    const auto r = ring_of_slot[static_cast<std::size_t>(f)];
    const auto a = slot_vertex[static_cast<std::size_t>(f)], b = slot_vertex[static_cast<std::size_t>(next_slot(f))];
    const auto centre = centres[static_cast<std::size_t>(r)];
    // periodic_facets keeps the direction in which the ring was given; only facets takes the flip.
    // Exchanging the outer corners reverses a triangle while the centre stays in the middle
    // column.
    result.periodic_facets.row(f) << a, centre, b;
    if (flipped[static_cast<std::size_t>(r)]) {
      result.facets.row(f) << b, centre, a;
    } else {
      result.facets.row(f) << a, centre, b;
    }
    result.periodic_face_regions(f) = r;
  }
  return result;
}

TPS::TPS(std::string path_, std::string name_, std::string rings_, const std::vector<double>& lengths,
         const std::vector<double>& angles, std::vector<Points> ring_vertices, std::vector<std::string> ring_types_)
    : path(std::move(path_)), name(std::move(name_)), rings(std::move(rings_)), ring_types(std::move(ring_types_)) {
  ocs = cell_matrix_from_parameters(lengths, angles);
  for (std::size_t k = 0; k < 3; ++k) {
    bound_sizes[k] = lengths[k];
    bound_degrees[k] = angles[k];
  }
  // One empty string per ring keeps ring_types parallel to ring_sizes when no types are given.
  if (ring_types.empty()) ring_types.assign(ring_vertices.size(), std::string());
  ring_sizes.reserve(ring_vertices.size());
  // The sizes must be read before the rings are moved into the triangulation.
  for (const auto& ring : ring_vertices) ring_sizes.push_back(ring.rows());

  auto triangulation = _triangulate_rings(std::move(ring_vertices));
  fractional_vertices = std::move(triangulation.fractional_vertices);
  periodic_facets = std::move(triangulation.periodic_facets);
  facets = std::move(triangulation.facets);
  periodic_face_regions = std::move(triangulation.periodic_face_regions);
  // The summary's scratch is freed before the Cartesian copies are made, so
  // the two never add up.
  topology_info = _periodic_topology_info(*this);
  vertices = transform_points(fractional_vertices, ocs);
  // Built from facets, so the mesh has the flips applied.
  mesh = TriangleMesh(vertices, facets);
  cell = create_cell();
}

TriangleMesh TPS::create_cell() const {
  Points corners(8, 3);
  corners << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1;
  // Shifts the corners from 0..1 to -0.5..0.5, which centres the box on the origin, where the
  // linear map below leaves it.
  corners.array() -= 0.5;
  Indices faces(12, 3);
  // Two triangles per box side: 0, 2, 1 and 0, 3, 2 cover the side at z = -0.5. They wind outward
  // as long as the cell matrix has a positive determinant.
  faces << 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5;
  return TriangleMesh(transform_points(corners, ocs), std::move(faces));
}

std::array<Eigen::RowVector3d, 3> TPS::true_coords() const {
  return {Eigen::RowVector3d(ocs.row(0)), Eigen::RowVector3d(ocs.row(1)), Eigen::RowVector3d(ocs.row(2))};
}

}  // namespace vgr_v2
