/*
 * Turns the shared edge of two neighbouring faces in place wherever that lowers the sum of the
 * opposite angles below pi. Each pass lists the three slots of each face under a key that is the
 * same from both sides, sorts them so that partners lie next to each other, and walks the groups.
 * A pair is first brought into one lattice frame, then must pass the topological and geometric
 * tests before its two rows are rewritten. The sorted list is a snapshot of the pass's start, so
 * touched faces and newly created edges are tracked beside it until the next pass rebuilds it.
 */
#include "vgr_v2/periodic_edge_flips.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

namespace vgr_v2 {
namespace {

using Shift = std::array<std::int64_t, 3>;

// Cosine of the largest angle between the normals of two faces whose shared
// edge may be flipped.
constexpr double _FLAT_PAIR_COSINE = 0.95;
using EdgeKey = std::array<std::int64_t, 5>;  // lo, hi, relative shift of hi

// Only the relative shift enters, so moving a whole face by a lattice vector keeps its keys.
// Master 7 at (0,0,0) and master 3 at (1,0,0) give (3, 7, -1, 0, 0) in either order. An edge from
// a master to its own image has no lower end, so the larger of d and -d is taken.
EdgeKey edge_key(std::int64_t a, const Shift& sa, std::int64_t b, const Shift& sb) {
  Shift d{sb[0] - sa[0], sb[1] - sa[1], sb[2] - sa[2]};
  if (a > b) {
    std::swap(a, b);
    d = {-d[0], -d[1], -d[2]};
  } else if (a == b) {
    const Shift minus{-d[0], -d[1], -d[2]};
    if (minus > d) d = minus;
  }
  return {a, b, d[0], d[1], d[2]};
}

struct SlotEntry {
  EdgeKey key;
  std::int64_t face;
  int slot;
  // One lexicographic pass (the sort of every slot per pass is most of a
  // flip pass's time).
  bool operator<(const SlotEntry& other) const {
    for (std::size_t c = 0; c < key.size(); ++c) {
      if (key[c] != other.key[c]) return key[c] < other.key[c];
    }
    if (face != other.face) return face < other.face;
    return slot < other.slot;
  }
};

Shift corner_shift(const FaceShifts& shifts, std::int64_t f, int k) {
  return {shifts(f, 3 * k), shifts(f, 3 * k + 1), shifts(f, 3 * k + 2)};
}

Eigen::RowVector3d position(const Points& cartesian, const CellMatrix& cell, std::int64_t master, const Shift& s) {
  const Eigen::RowVector3d shift(static_cast<double>(s[0]), static_cast<double>(s[1]), static_cast<double>(s[2]));
  return cartesian.row(master) + shift * cell;
}

double angle_at(const Eigen::RowVector3d& apex, const Eigen::RowVector3d& a, const Eigen::RowVector3d& b) {
  const Eigen::RowVector3d u = a - apex, v = b - apex;
  // atan2 stays accurate near 0 and pi, where an arccosine would lose digits.
  return std::atan2(u.cross(v).norm(), u.dot(v));
}

Eigen::RowVector3d doubled_normal(const Eigen::RowVector3d& p0, const Eigen::RowVector3d& p1,
                                  const Eigen::RowVector3d& p2) {
  return (p1 - p0).cross(p2 - p0);
}

// Six times the signed volume of the cone from `origin` over the triangle.
double cone_volume6(const Eigen::RowVector3d& origin, const Eigen::RowVector3d& p0, const Eigen::RowVector3d& p1,
                    const Eigen::RowVector3d& p2) {
  // Positive when the triangle's normal points away from `origin`, and zero when `origin` is one
  // of its corners.
  return (p0 - origin).dot((p1 - origin).cross(p2 - origin));
}

// Sorts the slots: counted into buckets by their lower master first (the
// key's first entry), then each small bucket sorted; the same order as one
// full sort, in a fraction of its time.
void sort_slots(std::vector<SlotEntry>& entries, std::vector<SlotEntry>& scratch, std::int64_t master_total) {
  // Counts sit two places up, so that after the sums start[m + 1] is where bucket m begins;
  // scattering advances it to the bucket's end, which is what the last loop reads. Lower masters
  // 0, 0, 2 of three give 0,0,2,2,3 and then 0,2,2,3,3.
  std::vector<std::size_t> start(static_cast<std::size_t>(master_total) + 2, 0);
  for (const SlotEntry& entry : entries) ++start[static_cast<std::size_t>(entry.key[0]) + 2];
  for (std::size_t m = 2; m < start.size(); ++m) start[m] += start[m - 1];
  scratch.resize(entries.size());
  for (const SlotEntry& entry : entries) scratch[start[static_cast<std::size_t>(entry.key[0]) + 1]++] = entry;
  for (std::size_t m = 0; m + 1 < start.size(); ++m) {
    const auto first = scratch.begin() + static_cast<std::ptrdiff_t>(m == 0 ? 0 : start[m]);
    const auto last = scratch.begin() + static_cast<std::ptrdiff_t>(start[m + 1]);
    std::sort(first, last);
  }
  entries.swap(scratch);
}

}  // namespace

EdgeFlipResult flip_edges_to_delaunay(PeriodicMesh& mesh, int max_passes) {
  EdgeFlipResult result;
  const std::int64_t face_total = mesh.face_count();
  if (face_total < 2) return result;
  const Points cartesian = transform_points(mesh.master_vertices, mesh.cell_matrix);
  double scale = 0.0;
  for (int r = 0; r < 3; ++r) scale = std::max(scale, mesh.cell_matrix.row(r).norm());
  // Doubled areas scale with length squared, so the limit follows the longest cell vector: 1e-12
  // for a length of 10.
  const double min_doubled_area = 1e-14 * scale * scale;

  std::vector<SlotEntry> entries(static_cast<std::size_t>(3 * face_total)), scratch;
  std::vector<char> touched(static_cast<std::size_t>(face_total));
  for (int pass = 0; pass < max_passes; ++pass) {
    for (std::int64_t f = 0; f < face_total; ++f) {
      for (int s = 0; s < 3; ++s) {
        const int t = (s + 1) % 3;
        entries[static_cast<std::size_t>(3 * f + s)] = {
            edge_key(mesh.faces(f, s), corner_shift(mesh.face_shifts, f, s), mesh.faces(f, t),
                     corner_shift(mesh.face_shifts, f, t)),
            f, s};
      }
    }
    sort_slots(entries, scratch, mesh.master_count());
    std::fill(touched.begin(), touched.end(), 0);
    std::set<EdgeKey> created;
    auto exists = [&](const EdgeKey& key) {
      // Face and slot -1 sort before real entries, so the search lands on the first slot with this
      // key. Edges turned away earlier in the pass still count as existing.
      const auto it = std::lower_bound(entries.begin(), entries.end(), SlotEntry{key, -1, -1});
      return (it != entries.end() && it->key == key) || created.count(key) > 0;
    };
    std::int64_t pass_flips = 0;
    for (std::size_t e = 0; e + 1 < entries.size();) {
      std::size_t end = e + 1;
      while (end < entries.size() && entries[end].key == entries[e].key) ++end;
      // One slot is a boundary edge and three or more a branching one; neither has a unique pair
      // to turn.
      const bool manifold = end - e == 2;
      const SlotEntry first = entries[e], second = entries[e + 1];
      e = end;
      if (!manifold) continue;
      const std::int64_t f = first.face, g = second.face;
      if (f == g || touched[static_cast<std::size_t>(f)] || touched[static_cast<std::size_t>(g)]) continue;
      if (mesh.face_regions && (*mesh.face_regions)(f) != (*mesh.face_regions)(g)) continue;
      const int s = first.slot, t = second.slot;
      const std::int64_t i = mesh.faces(f, s), j = mesh.faces(f, (s + 1) % 3), k = mesh.faces(f, (s + 2) % 3);
      // Consistent winding: g runs the edge from j to i.
      if (mesh.faces(g, t) != j || mesh.faces(g, (t + 1) % 3) != i) continue;
      const std::int64_t l = mesh.faces(g, (t + 2) % 3);
      const Shift si = corner_shift(mesh.face_shifts, f, s), sj = corner_shift(mesh.face_shifts, f, (s + 1) % 3),
                  sk = corner_shift(mesh.face_shifts, f, (s + 2) % 3);
      const Shift gi = corner_shift(mesh.face_shifts, g, (t + 1) % 3), gj = corner_shift(mesh.face_shifts, g, t),
                  gl = corner_shift(mesh.face_shifts, g, (t + 2) % 3);
      Shift offset{}, sl{};
      bool aligned = true;
      // Moves g's far corner into f's frame. If f holds i at (0,0,0) and g holds it at (1,0,0),
      // the offset is (-1,0,0) and l at (1,1,0) becomes (0,1,0). Both ends must agree on the
      // offset; when i equals j this also rejects a pair wound the same way, which the index test
      // cannot see.
      for (int c = 0; c < 3; ++c) {
        offset[c] = si[c] - gi[c];
        aligned = aligned && sj[c] - gj[c] == offset[c];
        sl[c] = gl[c] + offset[c];
      }
      if (!aligned) continue;
      const Eigen::RowVector3d pi = position(cartesian, mesh.cell_matrix, i, si),
                               pj = position(cartesian, mesh.cell_matrix, j, sj),
                               pk = position(cartesian, mesh.cell_matrix, k, sk),
                               pl = position(cartesian, mesh.cell_matrix, l, sl);
      // In a flat pair the four corner angles sum to 2 pi, so 200 degrees before the flip leaves
      // 160 after it and the edge is not turned back. The margin keeps ties, such as the two right
      // angles of a square, from flipping to and fro.
      if (angle_at(pk, pi, pj) + angle_at(pl, pj, pi) <= std::numbers::pi + 1e-9) continue;
      const EdgeKey diagonal = edge_key(k, sk, l, sl);
      // A master may be joined to its own image, but not to itself at the same shift, which would
      // be an edge of no length.
      if ((k == l && diagonal[2] == 0 && diagonal[3] == 0 && diagonal[4] == 0) || exists(diagonal)) continue;
      const Eigen::RowVector3d old_f = doubled_normal(pi, pj, pk), old_g = doubled_normal(pj, pi, pl);
      const Eigen::RowVector3d new_f = doubled_normal(pi, pl, pk), new_g = doubled_normal(pl, pj, pk);
      const double new_f_area = new_f.norm(), new_g_area = new_g.norm();
      if (new_f_area <= min_doubled_area || new_g_area <= min_doubled_area) continue;
      // Only nearly flat pairs: turning the diagonal of a creased pair would
      // move the crease, not improve the triangles.
      if (old_f.dot(old_g) < _FLAT_PAIR_COSINE * old_f.norm() * old_g.norm()) continue;
      const Eigen::RowVector3d old_sum = old_f + old_g;
      // The flip keeps the summed normal vector, so `old_sum` serves as the common direction that
      // both new faces must still look along.
      if (new_f.dot(new_g) <= 0.0 || new_f.dot(old_sum) <= 0.0 || new_g.dot(old_sum) <= 0.0) continue;
      const double area_change = 0.5 * (new_f_area + new_g_area - old_f.norm() - old_g.norm());
      if (area_change > 0.0) continue;

      // Both pairs span the same four outer edges, so the difference of their cones is the
      // tetrahedron between them, whichever origin is used.
      result.volume_change += (cone_volume6(pk, pi, pl, pk) + cone_volume6(pk, pl, pj, pk) -
                               cone_volume6(pk, pi, pj, pk) - cone_volume6(pk, pj, pi, pl)) /
                              6.0;
      result.area_change += area_change;
      // The outer edges keep their direction, so the winding still matches the neighbouring faces.
      const std::array<std::int64_t, 3> face_f{i, l, k}, face_g{l, j, k};
      const std::array<Shift, 3> shifts_f{si, sl, sk}, shifts_g{sl, sj, sk};
      for (int c = 0; c < 3; ++c) {
        mesh.faces(f, c) = face_f[static_cast<std::size_t>(c)];
        mesh.faces(g, c) = face_g[static_cast<std::size_t>(c)];
        for (int a = 0; a < 3; ++a) {
          mesh.face_shifts(f, 3 * c + a) = shifts_f[static_cast<std::size_t>(c)][static_cast<std::size_t>(a)];
          mesh.face_shifts(g, 3 * c + a) = shifts_g[static_cast<std::size_t>(c)][static_cast<std::size_t>(a)];
        }
      }
      // The sorted slots of f and g no longer describe their corners, so both sit out the rest of
      // this pass.
      touched[static_cast<std::size_t>(f)] = touched[static_cast<std::size_t>(g)] = 1;
      created.insert(diagonal);
      ++pass_flips;
    }
    result.flips += pass_flips;
    // Without a flip the next pass would meet the same mesh and decide the same.
    if (pass_flips == 0) break;
  }
  return result;
}

}  // namespace vgr_v2
