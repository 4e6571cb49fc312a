/*
 * Merges points that coincide modulo the lattice into masters with integer shifts, and works on
 * the resulting face table: edge topology, local refinement, expansion to Cartesian triangles, and
 * summary counts. A corner's fractional position is its master plus its shift. Edges are
 * recognised by a direction-independent descriptor that topology(), refine() and the summary
 * functions share, so two faces meet even when they are stored in different cells. Refinement
 * rebuilds the connectivity, so a Topology taken before it no longer fits the mesh. The two
 * summary functions at the end use compact arrays instead of building a PeriodicMesh.
 */
#include "vgr_v2/periodic_mesh.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "vgr_v2/detail/periodic_mesh.hpp"
#include "vgr_v2/numeric.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_v2 {

// The inverse is computed once from the argument, so code that later assigns cell_matrix has to
// update inverse_cell_matrix as well. Row f of the shifts, and of the regions when present,
// belongs to row f of the faces.
PeriodicMesh::PeriodicMesh(Points master_vertices_, Indices faces_, FaceShifts face_shifts_,
                           const CellMatrix& cell_matrix_, std::optional<IndexVector> face_regions_)
    : master_vertices(std::move(master_vertices_)),
      faces(std::move(faces_)),
      face_shifts(std::move(face_shifts_)),
      face_regions(std::move(face_regions_)),
      cell_matrix(cell_matrix_),
      inverse_cell_matrix(cell_matrix_.inverse()) {}

// Splits each point into a master inside the cell and an integer shift, so that point is about
// master plus shift. For example, 1.25 and 0.25 share the key 0.25 with shifts 1 and 0, while
// -0.25 wraps to 0.75 with shift -1.
CanonicalFractional _canonical_fractional(const Points& fractional) {
  constexpr int decimals = _FRACTIONAL_DECIMALS + 2;
  Points keys(fractional.rows(), 3);
  for (Eigen::Index i = 0; i < fractional.rows(); ++i) {
    for (int c = 0; c < 3; ++c) {
      double w = floor_mod1(round_decimals(fractional(i, c), decimals));
      // Wrapping a 9-decimal value brings binary error back (1.12345675 - 1 is
      // not 0.12345675 in binary); rounding once more gives both periodic
      // images of a point the same key.
      w = round_decimals(w, decimals);
      // Coordinates too large for the rounding (or not finite) have no
      // position inside the cell; they keep the origin as key.
      if (!std::isfinite(w)) w = 0.0;
      // Values next to either end of the cell become 0, otherwise points on the seam would split
      // into two masters. The upper tolerance is 1.01e-5: 0.999995 is 5e-6 below 1 and snaps to 0,
      // while 0.99998 is 2e-5 below and stays.
      if (w <= 1e-7 || 1.0 - w <= 1e-7 + 1e-5 * 1.0) w = 0.0;
      // Adding 0.0 turns a negative zero into a positive one, so a master coordinate has a single
      // form of zero.
      keys(i, c) = round_decimals(w, _FRACTIONAL_DECIMALS) + 0.0;
    }
  }
  auto unique = unique_rows(keys);
  CanonicalFractional result;
  result.masters = std::move(unique.rows);
  result.index = std::move(unique.inverse);
  result.shifts.resize(fractional.rows(), 3);
  for (Eigen::Index i = 0; i < fractional.rows(); ++i) {
    for (int c = 0; c < 3; ++c) {
      // The difference is only close to an integer because the master was rounded or snapped,
      // hence the rounding. A coordinate of 0.999995 has master 0 and gets shift 1, which keeps
      // the corner next to where it was instead of moving it across the cell.
      result.shifts(i, c) = round_to_int64(fractional(i, c) - result.masters(result.index(i), c));
    }
  }
  return result;
}

namespace {

// Maps corner points (indexes into `points`) through the canonical masters.
PeriodicMesh periodic_from_points(const Points& fractional, const Indices& point_faces, const CellMatrix& cell_matrix,
                                  std::optional<IndexVector> regions) {
  // Corners that share a point share its master and shift, and points that are lattice images of
  // each other share the master but differ in shift. That is what closes the surface across the
  // cell boundary. The mesh gets the rounded master positions, not the input coordinates.
  auto canonical = _canonical_fractional(fractional);
  Indices faces(point_faces.rows(), 3);
  FaceShifts shifts(point_faces.rows(), 9);
  for (Eigen::Index f = 0; f < point_faces.rows(); ++f) {
    for (int k = 0; k < 3; ++k) {
      const auto p = point_faces(f, k);
      faces(f, k) = canonical.index(p);
      for (int c = 0; c < 3; ++c) shifts(f, 3 * k + c) = canonical.shifts(p, c);
    }
  }
  return PeriodicMesh(std::move(canonical.masters), std::move(faces), std::move(shifts), cell_matrix,
                      std::move(regions));
}

}  // namespace

PeriodicMesh PeriodicMesh::from_surface(const TPS& surface) { return from_surface(surface, surface.ocs); }

// The fractional coordinates are used unchanged, so a different cell matrix deforms the surface
// along with the cell and leaves the connectivity as it is.
PeriodicMesh PeriodicMesh::from_surface(const TPS& surface, const CellMatrix& cell_matrix) {
  std::optional<IndexVector> regions;
  // Labels are taken over only when there is one per facet; otherwise the mesh has no regions.
  if (surface.periodic_face_regions.size() == surface.periodic_facets.rows()) regions = surface.periodic_face_regions;
  return periodic_from_points(surface.fractional_vertices, surface.periodic_facets, cell_matrix, std::move(regions));
}

// Vertices are merged by position modulo the lattice, so matching vertices on opposite cell sides
// join here. The cell matrix must be invertible.
PeriodicMesh PeriodicMesh::from_mesh(const TriangleMesh& mesh, const CellMatrix& cell_matrix) {
  const Points fractional = transform_points(mesh.vertices, cell_matrix.inverse());
  return periodic_from_points(fractional, mesh.faces, cell_matrix, std::nullopt);
}

FaceTriangles PeriodicMesh::fractional_triangles() const {
  FaceTriangles out(faces.rows(), 9);
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 3; ++c) {
        out(f, 3 * k + c) = master_vertices(faces(f, k), c) + static_cast<double>(face_shifts(f, 3 * k + c));
      }
    }
  }
  return out;
}

FaceTriangles PeriodicMesh::triangles() const {
  FaceTriangles out = fractional_triangles();
  for (Eigen::Index f = 0; f < out.rows(); ++f) {
    for (int k = 0; k < 3; ++k) {
      // The three fractional values are copied first because the loop below overwrites the same
      // three entries.
      const double x = out(f, 3 * k), y = out(f, 3 * k + 1), z = out(f, 3 * k + 2);
      for (int c = 0; c < 3; ++c) {
        // Row vector times matrix: the rows of the cell matrix are the lattice vectors. The
        // Cartesian helper in refine() uses the same convention.
        out(f, 3 * k + c) = x * cell_matrix(0, c) + y * cell_matrix(1, c) + z * cell_matrix(2, c);
      }
    }
  }
  return out;
}

namespace {

// Descriptor (lo, hi, dx, dy, dz) of the edge from master `first` to master
// `second`, whose shift difference is `delta`.
inline void periodic_edge_descriptor(std::int64_t first, std::int64_t second, const std::int64_t delta[3],
                                     std::int64_t out[5]) {
  // Neighbouring faces usually walk their common edge in opposite directions, which swaps the
  // masters and negates the difference. Both must give one descriptor: 5 to 2 with (1,0,0) is
  // backward and becomes (2,5,-1,0,0), and 2 to 5 with (-1,0,0) is forward and gives the same row.
  bool forward = first < second;
  if (first == second) [[unlikely]] {
    // Two images of one master: the direction with the first non-zero shift
    // component negative (or no shift at all) is the forward one.
    forward = true;
    for (int c = 0; c < 3; ++c) {
      if (delta[c] != 0) {
        // A difference of (0,1,0) counts as backward and is stored as (0,-1,0), which is also what
        // the reverse walk gives.
        forward = delta[c] < 0;
        break;
      }
    }
  }
  // Written without branches on the direction: it is a coin toss per slot.
  const std::int64_t sign = 2 * static_cast<std::int64_t>(forward) - 1;
  out[0] = std::min(first, second);
  out[1] = std::max(first, second);
  for (int c = 0; c < 3; ++c) out[2 + c] = sign * delta[c];
}

// Descriptor of slot `slot` of face `f`.
inline void slot_descriptor(const Indices& faces, const FaceShifts& face_shifts, Eigen::Index f, int slot,
                            std::int64_t out[5]) {
  const int k0 = slot, k1 = (slot + 1) % 3;
  std::int64_t delta[3];
  // Taking the difference cancels any lattice translation common to the whole face, so the
  // descriptor does not depend on the cell in which the face is stored.
  for (int c = 0; c < 3; ++c) delta[c] = face_shifts(f, 3 * k1 + c) - face_shifts(f, 3 * k0 + c);
  periodic_edge_descriptor(faces(f, k0), faces(f, k1), delta, out);
}

}  // namespace

EdgeDescriptors _edge_descriptors(const Indices& faces, const FaceShifts& face_shifts) {
  EdgeDescriptors out(3 * faces.rows(), 5);
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    // Passing a pointer to the first entry works because the matrix is row-major: the five values
    // written there are one contiguous row.
    for (int s = 0; s < 3; ++s) slot_descriptor(faces, face_shifts, f, s, &out(3 * f + s, 0));
  }
  return out;
}

// Sorts the face slots by edge descriptor and turns each run of equal descriptors into one edge.
// Both branches below produce the same order, so edge ids do not depend on which one ran. Slot s
// of face f has occurrence number 3 f + s.
Topology PeriodicMesh::topology() const {
  const Eigen::Index face_total = faces.rows();
  const auto occurrence_total = static_cast<std::size_t>(3 * face_total);

  // Occurrence numbers sorted by (descriptor, occurrence number), and the
  // position in that order where each edge's run starts.
  std::vector<std::uint64_t> order(occurrence_total);
  std::vector<std::size_t> starts;
  // A closed mesh uses each edge twice, so half the occurrences is the expected edge count; the
  // vectors grow when there are more.
  starts.reserve(occurrence_total / 2 + 1);
  std::vector<std::int64_t> descriptors;  // 5 per edge, in edge order
  descriptors.reserve(5 * (occurrence_total / 2 + 1));

  // Bucketing by lo, then a packed 64-bit key (hi, shift difference,
  // occurrence) sorted within each small bucket. First pass: bucket sizes and
  // the range of the shift differences.
  const auto master_total = static_cast<std::uint64_t>(master_vertices.rows());
  std::vector<std::size_t> offsets(static_cast<std::size_t>(master_total) + 1, 0);
  std::int64_t delta_min = 0, delta_max = 0;
  bool valid_indexes = true;
  for (Eigen::Index f = 0; f < face_total; ++f) {
    for (int s = 0; s < 3; ++s) {
      std::int64_t d[5];
      slot_descriptor(faces, face_shifts, f, s, d);
      // The descriptor has the lower index first, so these two tests cover both masters. A skipped
      // slot leaves the bucket sizes incomplete, which does no harm because the branch that reads
      // them is then not taken.
      if (d[0] < 0 || static_cast<std::uint64_t>(d[1]) >= master_total) {
        valid_indexes = false;
        continue;
      }
      ++offsets[static_cast<std::size_t>(d[0]) + 1];
      for (int c = 2; c < 5; ++c) {
        delta_min = std::min(delta_min, d[c]);
        delta_max = std::max(delta_max, d[c]);
      }
    }
  }
  const int hi_bits = std::bit_width(master_total);
  // The subtraction is unsigned because the range of two signed 64-bit numbers may not fit a
  // signed one. Differences from -1 to 1 have range 2 and need 2 bits; if all are zero the field
  // has no bits.
  const int delta_bits = std::bit_width(static_cast<std::uint64_t>(delta_max) - static_cast<std::uint64_t>(delta_min));
  const int occurrence_bits = std::bit_width(static_cast<std::uint64_t>(occurrence_total));
  // With 1000 masters, differences from -1 to 1 and 2000 faces the key takes 10 + 3 * 2 + 13 = 29
  // bits. The limit also keeps the shift counts below the word size.
  const bool packable = valid_indexes && hi_bits + 3 * delta_bits + occurrence_bits <= 63;

  if (packable) {
    // Counts were stored one place further on, so after summing, offsets[lo] is where bucket lo
    // starts and offsets[lo + 1] where it ends. The copy advances while the buckets fill; offsets
    // must stay intact for the loop over the buckets.
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
    std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
    const std::uint64_t occurrence_mask = (std::uint64_t{1} << occurrence_bits) - 1;
    for (Eigen::Index f = 0; f < face_total; ++f) {
      for (int s = 0; s < 3; ++s) {
        std::int64_t d[5];
        slot_descriptor(faces, face_shifts, f, s, d);
        std::uint64_t key = static_cast<std::uint64_t>(d[1]);
        // Subtracting the minimum makes each field non-negative, so it cannot spill into its
        // neighbour and comparing keys as numbers equals comparing the fields in turn. With a
        // minimum of -1, the differences -1, 0, 1 pack as 0, 1, 2.
        for (int c = 2; c < 5; ++c) key = (key << delta_bits) | static_cast<std::uint64_t>(d[c] - delta_min);
        key = (key << occurrence_bits) | static_cast<std::uint64_t>(3 * f + s);
        order[fill[static_cast<std::size_t>(d[0])]++] = key;
      }
    }
    for (std::uint64_t lo = 0; lo < master_total; ++lo) {
      const auto begin = offsets[static_cast<std::size_t>(lo)], end = offsets[static_cast<std::size_t>(lo) + 1];
      // The occurrence in the low bits makes the keys distinct and puts the smallest occurrence
      // first in each run, which first_occurrences and the adjacency order rely on.
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(begin), order.begin() + static_cast<std::ptrdiff_t>(end));
      const std::uint64_t delta_mask = (std::uint64_t{1} << delta_bits) - 1;
      for (auto k = begin; k < end; ++k) {
        const std::uint64_t key = order[k] >> occurrence_bits;
        if (k != begin && key == (order[k - 1] >> occurrence_bits)) continue;
        starts.push_back(k);
        descriptors.push_back(static_cast<std::int64_t>(lo));
        // The lower master is the bucket number and not part of the key, so what remains above the
        // three difference fields is the upper master.
        descriptors.push_back(static_cast<std::int64_t>(key >> (3 * delta_bits)));
        for (int c = 2; c >= 0; --c) {
          descriptors.push_back(static_cast<std::int64_t>((key >> (c * delta_bits)) & delta_mask) + delta_min);
        }
      }
      // The keys may be cut down to occurrence numbers only once the whole bucket is scanned,
      // because the run test above compares with the previous entry's key.
      for (auto k = begin; k < end; ++k) order[k] &= occurrence_mask;
    }
  } else {
    // Indexes out of range or shift differences too wide for one key.
    const EdgeDescriptors all = _edge_descriptors(faces, face_shifts);
    std::iota(order.begin(), order.end(), 0);
    auto less = [&all](std::uint64_t i, std::uint64_t j) {
      const auto ii = static_cast<Eigen::Index>(i), jj = static_cast<Eigen::Index>(j);
      for (int c = 0; c < 5; ++c) {
        if (all(ii, c) != all(jj, c)) return all(ii, c) < all(jj, c);
      }
      // Equal descriptors are ordered by occurrence number, as the packed keys do it.
      return i < j;
    };
    std::sort(order.begin(), order.end(), less);
    for (std::size_t k = 0; k < occurrence_total; ++k) {
      if (k == 0 || (all.row(static_cast<Eigen::Index>(order[k - 1])).array() !=
                     all.row(static_cast<Eigen::Index>(order[k])).array())
                        .any()) {
        starts.push_back(k);
        for (int c = 0; c < 5; ++c) descriptors.push_back(all(static_cast<Eigen::Index>(order[k]), c));
      }
    }
  }
  const auto edge_total = static_cast<Eigen::Index>(starts.size());
  // The closing entry gives the last edge an end, so starts[e + 1] can be read for each edge.
  starts.push_back(occurrence_total);

  Topology topology;
  topology.edge_descriptors.resize(edge_total, 5);
  topology.face_edge_ids.resize(face_total, 3);
  topology.edge_counts.resize(edge_total);
  topology.first_occurrences.resize(edge_total);
  Eigen::Index manifold_total = 0;
  for (Eigen::Index e = 0; e < edge_total; ++e) {
    const auto begin = starts[static_cast<std::size_t>(e)], end = starts[static_cast<std::size_t>(e) + 1];
    const auto first = order[begin];
    for (int c = 0; c < 5; ++c) topology.edge_descriptors(e, c) = descriptors[static_cast<std::size_t>(5 * e + c)];
    topology.edge_counts(e) = static_cast<std::int64_t>(end - begin);
    topology.first_occurrences(e) = static_cast<std::int64_t>(first);
    // Inverts the occurrence numbering: occurrence 7 is face 2, slot 1.
    for (auto k = begin; k < end; ++k)
      topology.face_edge_ids(static_cast<Eigen::Index>(order[k] / 3), order[k] % 3) = e;
    if (end - begin == 2) ++manifold_total;
  }
  topology.manifold_edge_ids.resize(manifold_total);
  topology.adjacency.resize(manifold_total, 2);
  Eigen::Index m = 0;
  for (Eigen::Index e = 0; e < edge_total; ++e) {
    // Edges used once or more than twice keep their ids in face_edge_ids but get no adjacency row.
    // Both columns can name the same face when two of its slots are the same periodic edge.
    if (topology.edge_counts(e) != 2) continue;
    const auto begin = starts[static_cast<std::size_t>(e)];
    topology.manifold_edge_ids(m) = e;
    topology.adjacency(m, 0) = static_cast<std::int64_t>(order[begin] / 3);
    topology.adjacency(m, 1) = static_cast<std::int64_t>(order[begin + 1] / 3);
    ++m;
  }
  return topology;
}

namespace {

// One corner of a face: its master, its lattice shift and its Cartesian
// position.
struct Corner {
  std::int64_t master;
  std::array<std::int64_t, 3> shift;
  std::array<double, 3> position;
};

double distance(const Corner& p, const Corner& q) {
  const double dx = p.position[0] - q.position[0], dy = p.position[1] - q.position[1],
               dz = p.position[2] - q.position[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Splits the edges of the marked faces at their midpoints and subdivides each face that touches a
// split edge. Unmarked neighbours are divided along with them, which keeps vertices from hanging
// in the middle of an edge. Old masters keep their indexes, while faces are renumbered.
RefinementResult PeriodicMesh::refine(const std::optional<std::vector<std::int64_t>>& marked_faces) {
  const Eigen::Index face_total = faces.rows();
  // An empty list means no refinement, in contrast to an absent one, which marks all faces.
  if (marked_faces && marked_faces->empty()) return {};
  if (marked_faces) {
    for (const auto f : *marked_faces) {
      if (f < 0 || f >= face_total) throw std::out_of_range("marked face index out of range");
    }
  }
  const Topology topo = topology();
  const Eigen::Index edge_total = topo.edge_descriptors.rows();

  std::vector<char> split(static_cast<std::size_t>(edge_total), 0);
  if (marked_faces) {
    for (const auto f : *marked_faces) {
      for (int s = 0; s < 3; ++s) split[static_cast<std::size_t>(topo.face_edge_ids(f, s))] = 1;
    }
  } else {
    std::fill(split.begin(), split.end(), 1);
  }

  // Every midpoint first, one new master per split edge in edge-id order.
  const Eigen::Index old_master_total = master_vertices.rows();
  // A value of -1 marks an edge that is not split; the code below tests for it in place of the
  // split flags.
  std::vector<std::int64_t> midpoint_master(static_cast<std::size_t>(edge_total), -1);
  Eigen::Index split_total = 0;
  for (Eigen::Index e = 0; e < edge_total; ++e) {
    if (split[static_cast<std::size_t>(e)])
      midpoint_master[static_cast<std::size_t>(e)] = old_master_total + split_total++;
  }
  master_vertices.conservativeResize(old_master_total + split_total, 3);
  for (Eigen::Index e = 0; e < edge_total; ++e) {
    const auto target = midpoint_master[static_cast<std::size_t>(e)];
    if (target < 0) continue;
    const auto lo = topo.edge_descriptors(e, 0), hi = topo.edge_descriptors(e, 1);
    for (int c = 0; c < 3; ++c) {
      // Places the lower master at shift zero and the upper one at the descriptor's difference.
      // With 0.9, 0.1 and difference 1 the midpoint is 0.5 * (0.9 + 0.1 + 1) = 1.0; it is not
      // wrapped back into the cell.
      master_vertices(target, c) = 0.5 * (master_vertices(lo, c) + master_vertices(hi, c) +
                                          static_cast<double>(topo.edge_descriptors(e, 2 + c)));
    }
  }

  auto cartesian = [this](Corner& corner) {
    double p[3];
    for (int c = 0; c < 3; ++c)
      p[c] = master_vertices(corner.master, c) + static_cast<double>(corner.shift[static_cast<std::size_t>(c)]);
    for (int c = 0; c < 3; ++c) {
      corner.position[static_cast<std::size_t>(c)] =
          p[0] * cell_matrix(0, c) + p[1] * cell_matrix(1, c) + p[2] * cell_matrix(2, c);
    }
  };

  // Per face its split mask; children: one plus one per split slot.
  std::vector<unsigned char> masks(static_cast<std::size_t>(face_total));
  Eigen::Index child_total = 0;
  for (Eigen::Index f = 0; f < face_total; ++f) {
    // Bit s stands for slot s: a face with slots 0 and 2 split has mask 5 and gets three children.
    unsigned char mask = 0;
    for (int s = 0; s < 3; ++s) {
      if (midpoint_master[static_cast<std::size_t>(topo.face_edge_ids(f, s))] >= 0)
        mask |= static_cast<unsigned char>(1 << s);
    }
    masks[static_cast<std::size_t>(f)] = mask;
    child_total += 1 + std::popcount(mask);
  }

  Indices new_faces(child_total, 3);
  FaceShifts new_shifts(child_total, 9);
  std::optional<IndexVector> new_regions;
  if (face_regions) new_regions = IndexVector(child_total);
  Eigen::Index out = 0;
  for (Eigen::Index f = 0; f < face_total; ++f) {
    // Corners a, b, c, then midpoints m0 (ab), m1 (bc), m2 (ca).
    std::array<Corner, 6> corner{};
    for (int k = 0; k < 3; ++k) {
      corner[static_cast<std::size_t>(k)].master = faces(f, k);
      for (int c = 0; c < 3; ++c)
        corner[static_cast<std::size_t>(k)].shift[static_cast<std::size_t>(c)] = face_shifts(f, 3 * k + c);
      cartesian(corner[static_cast<std::size_t>(k)]);
    }
    const unsigned char mask = masks[static_cast<std::size_t>(f)];
    for (int s = 0; s < 3; ++s) {
      // Midpoints of unsplit slots stay zero-filled, so the cases below must use only those whose
      // bit is set.
      if (!(mask & (1 << s))) continue;
      const auto target = midpoint_master[static_cast<std::size_t>(topo.face_edge_ids(f, s))];
      Corner& m = corner[static_cast<std::size_t>(3 + s)];
      m.master = target;
      const int k0 = s, k1 = (s + 1) % 3;
      for (int c = 0; c < 3; ++c) {
        const double p0 = master_vertices(faces(f, k0), c) + static_cast<double>(face_shifts(f, 3 * k0 + c));
        const double p1 = master_vertices(faces(f, k1), c) + static_cast<double>(face_shifts(f, 3 * k1 + c));
        // The new master is one image of the midpoint, and this face may need another. Corners at
        // 1.9 and 2.1 have their midpoint at 2.0, so a master at 1.0 gets shift 1. The difference
        // is an integer up to floating-point error, which the rounding removes.
        m.shift[static_cast<std::size_t>(c)] = round_to_int64(0.5 * (p0 + p1) - master_vertices(target, c));
      }
      cartesian(m);
    }
    enum { A, B, C, M0, M1, M2 };
    // Corners have to be passed in the winding of a, b, c, so that children face the same way as
    // their parent.
    auto emit = [&](int x, int y, int z) {
      const int ids[3] = {x, y, z};
      for (int k = 0; k < 3; ++k) {
        const Corner& p = corner[static_cast<std::size_t>(ids[k])];
        new_faces(out, k) = p.master;
        for (int c = 0; c < 3; ++c) new_shifts(out, 3 * k + c) = p.shift[static_cast<std::size_t>(c)];
      }
      if (new_regions) (*new_regions)(out) = (*face_regions)(f);
      ++out;
    };
    auto d = [&](int x, int y) {
      return distance(corner[static_cast<std::size_t>(x)], corner[static_cast<std::size_t>(y)]);
    };
    // The cases follow from the mask alone, so two faces at a common edge agree on whether it is
    // split. One split edge halves the face, two cut off a corner and leave a quadrilateral, three
    // give four triangles.
    switch (mask) {
      case 0:
        emit(A, B, C);
        break;
      case 1:
        emit(A, M0, C);
        emit(M0, B, C);
        break;
      case 2:
        emit(A, B, M1);
        emit(A, M1, C);
        break;
      case 4:
        emit(A, B, M2);
        emit(B, C, M2);
        break;
      case 3:
        emit(M0, B, M1);
        // The rest is the quadrilateral A, M0, M1, C, which is divided along its shorter diagonal;
        // on a tie A to M1 is taken. The diagonal lies inside the face, so the choice does not
        // affect neighbours.
        if (d(A, M1) <= d(M0, C)) {
          emit(A, M0, M1);
          emit(A, M1, C);
        } else {
          emit(A, M0, C);
          emit(M0, M1, C);
        }
        break;
      case 5:
        emit(M2, A, M0);
        if (d(M0, C) <= d(B, M2)) {
          emit(M0, B, C);
          emit(M0, C, M2);
        } else {
          emit(M0, B, M2);
          emit(B, C, M2);
        }
        break;
      case 6:
        emit(M1, C, M2);
        if (d(A, M1) <= d(B, M2)) {
          emit(A, B, M1);
          emit(A, M1, M2);
        } else {
          emit(A, B, M2);
          emit(B, M1, M2);
        }
        break;
      default:
        emit(A, M0, M2);
        emit(M0, B, M1);
        emit(M2, M1, C);
        emit(M0, M1, M2);
        break;
    }
  }
  // The old arrays are read until the last child is written, so they are replaced only here.
  faces = std::move(new_faces);
  face_shifts = std::move(new_shifts);
  face_regions = std::move(new_regions);

  RefinementResult result;
  result.marked_faces = marked_faces ? static_cast<std::int64_t>(marked_faces->size()) : face_total;
  result.split_edges = split_total;
  return result;
}

// A vertex is a distinct pair of master and shift. Corners of master 4 with shifts (0,0,0) and
// (1,0,0) become two vertices one lattice vector apart, so faces that meet only through the
// lattice stay unconnected in the result.
TriangleMesh PeriodicMesh::to_uncut_mesh() const {
  const Eigen::Index face_total = faces.rows();
  Eigen::Matrix<std::int64_t, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> pairs(3 * face_total, 4);
  for (Eigen::Index f = 0; f < face_total; ++f) {
    for (int k = 0; k < 3; ++k) {
      pairs(3 * f + k, 0) = faces(f, k);
      for (int c = 0; c < 3; ++c) pairs(3 * f + k, 1 + c) = face_shifts(f, 3 * k + c);
    }
  }
  const auto unique = unique_rows(pairs);
  Points fractional(unique.rows.rows(), 3);
  for (Eigen::Index v = 0; v < unique.rows.rows(); ++v) {
    for (int c = 0; c < 3; ++c) {
      fractional(v, c) = master_vertices(unique.rows(v, 0), c) + static_cast<double>(unique.rows(v, 1 + c));
    }
  }
  Indices mesh_faces(face_total, 3);
  for (Eigen::Index f = 0; f < face_total; ++f) {
    for (int k = 0; k < 3; ++k) mesh_faces(f, k) = unique.inverse(3 * f + k);
  }
  return TriangleMesh(transform_points(fractional, cell_matrix), std::move(mesh_faces));
}

namespace {

// Union-find over the faces with path halving; the index type is the
// narrowest that holds every face.
template <typename Index>
class FaceUnion {
 public:
  explicit FaceUnion(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), Index{0}); }

  // The root with the higher index is hung under the lower one. Only a join of two different sets
  // lowers the count, so repeated joins of the same faces change nothing.
  void join(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (a < b) std::swap(a, b);
    parent_[a] = static_cast<Index>(b);
    --components_offset_;
  }
  // Five faces with three successful joins give 5 - 3 = 2; a face that was never joined counts as
  // a component of its own.
  std::int64_t components() const { return static_cast<std::int64_t>(parent_.size()) + components_offset_; }

 private:
  std::size_t find(std::size_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }
  std::vector<Index> parent_;
  std::int64_t components_offset_ = 0;
};

// The component count stays 0 when the summary runs without joining faces.
struct EdgeSummary {
  std::int64_t edges = 0;
  std::int64_t not_two = 0;  // edges whose count is not 2
  std::int64_t components = 0;
};

// Distinct periodic edges of the fan triangles, whether each is used exactly
// twice, and the face components joined through those used twice, without
// building the mesh or its topology record: per corner point only its master
// and shift, per occurrence one 64-bit word. The occurrences are bucketed by
// their lower master; within a bucket they are sorted by a packed key (upper
// master, shift difference, occurrence) or, when the numbers are too wide
// for one word, by the descriptors themselves.
template <typename Index, bool JOIN_FACES>
EdgeSummary summarise_edges(const Indices& facets, const IndexVector& master_of, const Indices& shift_of,
                            std::int64_t master_total) {
  const auto face_total = static_cast<std::size_t>(facets.rows());
  const std::size_t occurrence_total = 3 * face_total;
  // Recomputes a descriptor from the occurrence number each time it is needed, trading time for
  // not storing five numbers per occurrence. Facets hold point indexes here, so masters and shifts
  // are looked up per point.
  auto descriptor = [&](std::size_t occurrence, std::int64_t d[5]) {
    const auto f = static_cast<Eigen::Index>(occurrence / 3);
    const int s = static_cast<int>(occurrence % 3);
    const auto p = facets(f, s), q = facets(f, (s + 1) % 3);
    std::int64_t delta[3];
    for (int c = 0; c < 3; ++c) delta[c] = shift_of(q, c) - shift_of(p, c);
    periodic_edge_descriptor(master_of(p), master_of(q), delta, d);
  };

  std::vector<std::uint64_t> offsets(static_cast<std::size_t>(master_total) + 1, 0);
  std::int64_t delta_min = 0, delta_max = 0;
  for (std::size_t o = 0; o < occurrence_total; ++o) {
    std::int64_t d[5];
    descriptor(o, d);
    // There is no range check as in topology(): the masters must lie below master_total, which
    // holds for the canonical indexes that both callers pass.
    ++offsets[static_cast<std::size_t>(d[0]) + 1];
    for (int c = 2; c < 5; ++c) {
      delta_min = std::min(delta_min, d[c]);
      delta_max = std::max(delta_max, d[c]);
    }
  }
  std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
  const int hi_bits = std::bit_width(static_cast<std::uint64_t>(master_total));
  const int delta_bits = std::bit_width(static_cast<std::uint64_t>(delta_max) - static_cast<std::uint64_t>(delta_min));
  const int occurrence_bits = std::bit_width(static_cast<std::uint64_t>(occurrence_total));
  const bool packable = hi_bits + 3 * delta_bits + occurrence_bits <= 63;
  const std::uint64_t occurrence_mask = (std::uint64_t{1} << occurrence_bits) - 1;
  // Each bucket gets its occurrences' packed keys, or the bare occurrence
  // numbers when they do not pack.
  std::vector<std::uint64_t> order(occurrence_total);
  {
    std::vector<std::uint64_t> fill(offsets.begin(), offsets.end() - 1);
    for (std::size_t o = 0; o < occurrence_total; ++o) {
      std::int64_t d[5];
      descriptor(o, d);
      std::uint64_t entry = o;
      if (packable) {
        std::uint64_t key = static_cast<std::uint64_t>(d[1]);
        for (int c = 2; c < 5; ++c) key = (key << delta_bits) | static_cast<std::uint64_t>(d[c] - delta_min);
        entry = (key << occurrence_bits) | o;
      }
      order[fill[static_cast<std::size_t>(d[0])]++] = entry;
    }
  }

  EdgeSummary summary;
  FaceUnion<Index> faces(JOIN_FACES ? face_total : 0);
  for (std::size_t lo = 0; lo + 1 < offsets.size(); ++lo) {
    const auto begin = order.begin() + static_cast<std::ptrdiff_t>(offsets[lo]);
    const auto end = order.begin() + static_cast<std::ptrdiff_t>(offsets[lo + 1]);
    if (begin == end) continue;
    if (packable) {
      std::sort(begin, end);
    } else {
      // Entries of one bucket share the lower master, so the comparison starts at the second
      // descriptor field.
      std::sort(begin, end, [&](std::uint64_t i, std::uint64_t j) {
        std::int64_t a[5], b[5];
        descriptor(i, a);
        descriptor(j, b);
        for (int c = 1; c < 5; ++c) {
          if (a[c] != b[c]) return a[c] < b[c];
        }
        return i < j;
      });
    }
    auto same_edge = [&](std::uint64_t x, std::uint64_t y) {
      if (packable) return (x >> occurrence_bits) == (y >> occurrence_bits);
      std::int64_t a[5], b[5];
      descriptor(x, a);
      descriptor(y, b);
      return std::equal(a + 1, a + 5, b + 1);
    };
    // Without packing the entries are already occurrence numbers, and a mask of all ones leaves
    // them unchanged.
    const std::uint64_t mask = packable ? occurrence_mask : ~std::uint64_t{0};
    for (auto run = begin; run != end;) {
      auto next = run + 1;
      while (next != end && same_edge(*run, *next)) ++next;
      ++summary.edges;
      // Faces are joined only across edges used exactly twice, so parts that touch along an edge
      // shared by three or more faces are not connected by it.
      if (next - run != 2) {
        ++summary.not_two;
      } else if (JOIN_FACES) {
        faces.join(static_cast<std::size_t>((*run & mask) / 3), static_cast<std::size_t>((*(run + 1) & mask) / 3));
      }
      run = next;
    }
  }
  if (JOIN_FACES) summary.components = faces.components();
  return summary;
}

}  // namespace

// Counts the periodic edges whose number of uses is not two; zero means that each edge pairs up,
// if need be through the lattice. The union is left empty here, so the narrow index type does not
// limit the number of faces.
std::int64_t _unmatched_periodic_edge_count(const TriangleMesh& mesh, const CellMatrix& cell_matrix) {
  CanonicalFractional canonical = _canonical_fractional(transform_points(mesh.vertices, cell_matrix.inverse()));
  const auto master_total = canonical.masters.rows();
  // The coordinates are no longer needed once they are counted, so their memory is released before
  // the edge arrays are allocated.
  canonical.masters = Points();
  return summarise_edges<std::uint32_t, false>(mesh.faces, canonical.index, canonical.shifts, master_total).not_two;
}

Record _periodic_topology_info(const TPS& surface) {
  // The same counts as the periodic mesh of the rings and its topology, from
  // compact per-point and per-occurrence arrays: reading a large file is
  // bounded by the surface's own arrays, not by a topology record.
  std::int64_t vertex_total = 0;
  IndexVector master_of;
  Indices shift_of;
  {
    // The inner scope drops the master coordinates before the edges are summarised; only the
    // indexes and shifts outlive it.
    CanonicalFractional canonical = _canonical_fractional(surface.fractional_vertices);
    vertex_total = canonical.masters.rows();
    master_of = std::move(canonical.index);
    shift_of = std::move(canonical.shifts);
  }
  const Indices& facets = surface.periodic_facets;
  const std::int64_t face_total = facets.rows();
  const EdgeSummary edges =
      face_total < std::numeric_limits<std::uint32_t>::max()
          ? summarise_edges<std::uint32_t, true>(facets, master_of, shift_of, vertex_total)
          : summarise_edges<std::uint64_t, true>(facets, master_of, shift_of, vertex_total);
  const std::int64_t edge_total = edges.edges;
  const std::int64_t euler = vertex_total - edge_total + face_total;
  // A surface without edges is not reported as manifold, although it has no edge with a wrong
  // count.
  const bool manifold = edge_total > 0 && edges.not_two == 0;
  const std::int64_t components = edges.components;

  // For closed orientable surfaces the Euler characteristic is 2 * components - 2 * genus, solved
  // here for twice the genus. With 100 vertices, 312 edges, 208 faces and one component it is -4,
  // so twice the genus is 2 + 4 = 6 and the genus 3. With several components the result is the sum
  // of their genera.
  const std::int64_t twice_genus = 2 * components - euler;
  Record info;
  // The formula needs a closed surface, and a negative or odd value has no whole genus, so the
  // record then holds null while the counts are still reported.
  if (manifold && twice_genus >= 0 && twice_genus % 2 == 0) {
    info["genus"] = twice_genus / 2;
  } else {
    info["genus"] = nullptr;
  }
  info["euler_characteristic"] = euler;
  info["connected_components"] = components;
  info["periodic_manifold"] = manifold;
  info["vertices"] = vertex_total;
  info["edges"] = edge_total;
  info["faces"] = face_total;
  return info;
}

}  // namespace vgr_v2
