#include "vgr_v2/cell_cut.hpp"

#include <Eigen/SVD>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "vgr_v2/numeric.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_v2 {
namespace {

// Open-addressing index of fixed-width integer keys: every distinct key gets
// the next number in order of first insertion. Keys live in one contiguous
// array, so building the index allocates only when it grows.
template <int K>
class KeyIndex {
 public:
  explicit KeyIndex(std::size_t expected = 0) {
    keys_.reserve(expected * K);
    rehash(capacity_for(expected));
  }

  std::int64_t size() const { return static_cast<std::int64_t>(keys_.size() / K); }

  // The key's number and whether it was new.
  std::pair<std::int64_t, bool> insert(const std::array<std::int64_t, K>& key) {
    std::size_t slot = hash(key.data()) & mask_;
    for (;;) {
      const std::int64_t entry = slots_[slot];
      if (entry < 0) break;
      if (equal(entry, key.data())) return {entry, false};
      slot = (slot + 1) & mask_;
    }
    const std::int64_t entry = size();
    keys_.insert(keys_.end(), key.begin(), key.end());
    slots_[slot] = entry;
    if (static_cast<std::size_t>(size()) * 2 > slots_.size()) rehash(slots_.size() * 2);
    return {entry, true};
  }

  // The key's number, or -1 when absent.
  std::int64_t find(const std::array<std::int64_t, K>& key) const {
    std::size_t slot = hash(key.data()) & mask_;
    for (;;) {
      const std::int64_t entry = slots_[slot];
      if (entry < 0) return -1;
      if (equal(entry, key.data())) return entry;
      slot = (slot + 1) & mask_;
    }
  }

 private:
  static std::size_t capacity_for(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected + 2) capacity <<= 1;
    return capacity;
  }

  static std::size_t hash(const std::int64_t* key) {
    std::uint64_t h = 0x243f6a8885a308d3ull;
    for (int k = 0; k < K; ++k) {
      h = (h ^ static_cast<std::uint64_t>(key[k])) * 0x9e3779b97f4a7c15ull;
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h ^ (h >> 32));
  }

  bool equal(std::int64_t entry, const std::int64_t* key) const {
    const std::int64_t* stored = keys_.data() + static_cast<std::size_t>(entry) * K;
    for (int k = 0; k < K; ++k) {
      if (stored[k] != key[k]) return false;
    }
    return true;
  }

  void rehash(std::size_t capacity) {
    slots_.assign(capacity, -1);
    mask_ = capacity - 1;
    const std::int64_t n = size();
    for (std::int64_t entry = 0; entry < n; ++entry) {
      std::size_t slot = hash(keys_.data() + static_cast<std::size_t>(entry) * K) & mask_;
      while (slots_[slot] >= 0) slot = (slot + 1) & mask_;
      slots_[slot] = entry;
    }
  }

  std::vector<std::int64_t> keys_;
  std::vector<std::int64_t> slots_;
  std::size_t mask_ = 0;
};

Points points_from(const std::vector<double>& flat) {
  Points out(static_cast<Eigen::Index>(flat.size() / 3), 3);
  std::copy(flat.begin(), flat.end(), out.data());
  return out;
}

IndexedMesh empty_mesh() { return {Points(0, 3), Indices(0, 3)}; }

std::size_t as_size(std::int64_t i) { return static_cast<std::size_t>(i); }

// Whether the cleaning puts a coordinate, rounded to the output decimals, on
// a face of the output cell.
bool on_cell_face(double rounded) { return std::fabs(std::fabs(rounded) - _OUTPUT_CELL_UPPER) <= _MERGE_TOLERANCE; }

// Moves every coordinate `axis` that the cleaning would put on a cell face
// onto that face now, before the clip against it. Otherwise a vertex just
// inside one face is kept there and only later moved onto it, while its
// translate just outside the opposite face is cut away: the seam would get a
// vertex on one side only. On the face, both images are kept as corners and
// neither side gets crossing points near them.
void snap_to_cell_faces(Points& vertices, int axis) {
  for (Eigen::Index v = 0; v < vertices.rows(); ++v) {
    const double rounded = round_decimals(vertices(v, axis), _OUTPUT_FRACTIONAL_DECIMALS);
    if (on_cell_face(rounded)) vertices(v, axis) = rounded < 0.0 ? _OUTPUT_CELL_LOWER : _OUTPUT_CELL_UPPER;
  }
}

}  // namespace

TriangleMesh PeriodicMesh::to_cell_mesh() const {
  const Eigen::Index face_total = faces.rows();
  if (face_total == 0) return TriangleMesh(Points(0, 3), Indices(0, 3));

  // Per face and axis, the range of lattice translations whose image of the
  // face's bounding box reaches the window.
  std::vector<std::int64_t> ranges(as_size(face_total) * 6);
  std::int64_t image_total = 0;
  for (Eigen::Index f = 0; f < face_total; ++f) {
    std::int64_t images = 1;
    for (int c = 0; c < 3; ++c) {
      double lo = 0.0, hi = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double t = master_vertices(faces(f, k), c) + static_cast<double>(face_shifts(f, 3 * k + c));
        lo = k == 0 ? t : std::min(lo, t);
        hi = k == 0 ? t : std::max(hi, t);
      }
      const auto first = static_cast<std::int64_t>(std::ceil(_OUTPUT_CELL_LOWER - hi - _CLIP_TOLERANCE));
      const auto last = static_cast<std::int64_t>(std::floor(_OUTPUT_CELL_UPPER - lo + _CLIP_TOLERANCE));
      ranges[as_size(6 * f + 2 * c)] = first;
      ranges[as_size(6 * f + 2 * c + 1)] = last;
      images *= std::max<std::int64_t>(0, last - first + 1);
    }
    image_total += images;
  }

  // Image faces; one vertex per distinct (master, total shift), in order of
  // first use. The shifts seen for each master form a short chain in one
  // flat array (entry number = vertex number).
  struct ShiftEntry {
    std::array<std::int64_t, 3> shift;
    std::int64_t next;
  };
  Indices image_faces(image_total, 3);
  std::vector<std::int64_t> chain_head(as_size(master_vertices.rows()), -1);
  std::vector<ShiftEntry> entries;
  entries.reserve(as_size(master_vertices.rows()) * 2);
  std::vector<double> positions;
  positions.reserve(as_size(master_vertices.rows()) * 6);
  Eigen::Index row = 0;
  for (Eigen::Index f = 0; f < face_total; ++f) {
    const std::int64_t* r = &ranges[as_size(6 * f)];
    for (std::int64_t tx = r[0]; tx <= r[1]; ++tx) {
      for (std::int64_t ty = r[2]; ty <= r[3]; ++ty) {
        for (std::int64_t tz = r[4]; tz <= r[5]; ++tz) {
          for (int k = 0; k < 3; ++k) {
            const std::int64_t master = faces(f, k);
            const std::array<std::int64_t, 3> shift{face_shifts(f, 3 * k) + tx, face_shifts(f, 3 * k + 1) + ty,
                                                    face_shifts(f, 3 * k + 2) + tz};
            std::int64_t index = chain_head[as_size(master)];
            while (index >= 0 && entries[as_size(index)].shift != shift) index = entries[as_size(index)].next;
            if (index < 0) {
              index = static_cast<std::int64_t>(entries.size());
              entries.push_back({shift, chain_head[as_size(master)]});
              chain_head[as_size(master)] = index;
              for (int c = 0; c < 3; ++c) {
                positions.push_back(master_vertices(master, c) + static_cast<double>(shift[as_size(c)]));
              }
            }
            image_faces(row, k) = index;
          }
          ++row;
        }
      }
    }
  }

  IndexedMesh mesh{points_from(positions), std::move(image_faces)};
  for (int axis = 0; axis < 3; ++axis) {
    snap_to_cell_faces(mesh.vertices, axis);
    mesh = _clip_indexed_mesh_axis(mesh.vertices, mesh.faces, axis, _OUTPUT_CELL_LOWER, true);
    mesh = _clip_indexed_mesh_axis(mesh.vertices, mesh.faces, axis, _OUTPUT_CELL_UPPER, false);
  }
  mesh = _clean_fractional_mesh(mesh.vertices, mesh.faces, cell_matrix);
  mesh = _deduplicate_periodic_face_images(mesh.vertices, mesh.faces);
  Indices oriented = _orient_indexed_faces(mesh.faces);
  return TriangleMesh(transform_points(mesh.vertices, cell_matrix), std::move(oriented));
}

IndexedMesh _clip_indexed_mesh_axis(const Points& vertices, const Indices& faces, int axis, double boundary,
                                    bool keep_greater) {
  if (faces.rows() == 0) return {vertices, faces};
  const Eigen::Index n = vertices.rows();
  std::vector<unsigned char> inside(as_size(n)), on_plane(as_size(n));
  for (Eigen::Index v = 0; v < n; ++v) {
    const double x = vertices(v, axis);
    inside[as_size(v)] = keep_greater ? x >= boundary - _CLIP_TOLERANCE : x <= boundary + _CLIP_TOLERANCE;
    on_plane[as_size(v)] = std::fabs(x - boundary) <= _CLIP_TOLERANCE;
  }

  // 0 = dropped, 1 = kept whole, 2 = clipped.
  std::vector<unsigned char> kind(as_size(faces.rows()));
  Eigen::Index kept = 0, crossing = 0;
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    const int count = inside[as_size(faces(f, 0))] + inside[as_size(faces(f, 1))] + inside[as_size(faces(f, 2))];
    const unsigned char k = count == 3 ? 1 : (count == 0 ? 0 : 2);
    kind[as_size(f)] = k;
    kept += k == 1;
    crossing += k == 2;
  }

  // Crossing points are numbered after the input vertices, one per clipped
  // unordered edge, so the faces on both sides of an edge share it.
  KeyIndex<2> edge_points(as_size(crossing));
  std::vector<double> new_positions;
  std::vector<std::int64_t> pieces;
  pieces.reserve(as_size(crossing) * 6);
  auto crossing_point = [&](std::int64_t i, std::int64_t j) -> std::int64_t {
    if (on_plane[as_size(i)]) return i;
    if (on_plane[as_size(j)]) return j;
    const auto [index, inserted] = edge_points.insert({std::min(i, j), std::max(i, j)});
    if (inserted) {
      const double xi = vertices(i, axis), xj = vertices(j, axis);
      const double s = (boundary - xi) / (xj - xi);
      for (int c = 0; c < 3; ++c) {
        const double p = vertices(i, c) + s * (vertices(j, c) - vertices(i, c));
        new_positions.push_back(c == axis ? boundary : p);
      }
    }
    return n + index;
  };

  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    if (kind[as_size(f)] != 2) continue;
    std::array<std::int64_t, 6> polygon{};
    int size = 0;
    auto emit = [&](std::int64_t v) {
      // Consecutive repeats are dropped as they are emitted.
      if (size == 0 || polygon[as_size(size - 1)] != v) polygon[as_size(size++)] = v;
    };
    std::int64_t previous = faces(f, 2);
    for (int k = 0; k < 3; ++k) {
      const std::int64_t current = faces(f, k);
      if (inside[as_size(previous)] != inside[as_size(current)]) emit(crossing_point(previous, current));
      if (inside[as_size(current)]) emit(current);
      previous = current;
    }
    if (size > 1 && polygon[0] == polygon[as_size(size - 1)]) --size;
    for (int k = 1; k + 1 < size; ++k) {
      pieces.push_back(polygon[0]);
      pieces.push_back(polygon[as_size(k)]);
      pieces.push_back(polygon[as_size(k + 1)]);
    }
  }

  IndexedMesh out;
  const auto added = static_cast<Eigen::Index>(new_positions.size() / 3);
  out.vertices.resize(n + added, 3);
  out.vertices.topRows(n) = vertices;
  std::copy(new_positions.begin(), new_positions.end(), out.vertices.data() + 3 * n);
  out.faces.resize(kept + static_cast<Eigen::Index>(pieces.size() / 3), 3);
  Eigen::Index row = 0;
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    if (kind[as_size(f)] == 1) out.faces.row(row++) = faces.row(f);
  }
  std::copy(pieces.begin(), pieces.end(), out.faces.data() + 3 * row);
  return out;
}

IndexedMesh _clean_fractional_mesh(const Points& vertices, const Indices& faces, const CellMatrix& cell_matrix) {
  if (faces.rows() == 0) return empty_mesh();
  const Eigen::Index n = vertices.rows();

  // Rounded points; boundary coordinates snapped to +-0.5 (bit c of
  // boundary_axes) and set to +0.5 in the canonical points.
  Points rounded(n, 3), canonical(n, 3);
  std::vector<unsigned char> boundary_axes(as_size(n), 0);
  for (Eigen::Index v = 0; v < n; ++v) {
    for (int c = 0; c < 3; ++c) {
      double r = round_decimals(vertices(v, c), _OUTPUT_FRACTIONAL_DECIMALS);
      double key = r;
      if (on_cell_face(r)) {
        r = r < 0.0 ? _OUTPUT_CELL_LOWER : _OUTPUT_CELL_UPPER;
        key = _OUTPUT_CELL_UPPER;
        boundary_axes[as_size(v)] |= static_cast<unsigned char>(1u << c);
      }
      rounded(v, c) = r;
      canonical(v, c) = key;
    }
  }

  // Seam matching: representatives are hashed into bins of the merge
  // tolerance; each bin's entries form a list in order of entry.
  KeyIndex<3> bins;
  std::vector<std::int64_t> bin_head, bin_tail, next_entry(as_size(n), -1);
  auto bin_of = [&](Eigen::Index v) {
    std::array<std::int64_t, 3> b{};
    for (int c = 0; c < 3; ++c) b[as_size(c)] = static_cast<std::int64_t>(std::floor(canonical(v, c) / _MERGE_TOLERANCE));
    return b;
  };
  auto matches = [&](Eigen::Index a, Eigen::Index b) {
    for (int c = 0; c < 3; ++c) {
      if (!(std::fabs(canonical(a, c) - canonical(b, c)) <= _MERGE_TOLERANCE)) return false;
    }
    return true;
  };
  for (Eigen::Index v = 0; v < n; ++v) {
    const unsigned char axes = boundary_axes[as_size(v)];
    if (axes == 0) continue;
    const auto home = bin_of(v);
    std::int64_t representative = -1;
    for (int offset = 0; offset < 27 && representative < 0; ++offset) {
      const std::array<std::int64_t, 3> b{home[0] + offset / 9 - 1, home[1] + (offset / 3) % 3 - 1, home[2] + offset % 3 - 1};
      const std::int64_t bin = bins.find(b);
      if (bin < 0) continue;
      for (std::int64_t e = bin_head[as_size(bin)]; e >= 0; e = next_entry[as_size(e)]) {
        if (matches(e, v)) {
          representative = e;
          break;
        }
      }
    }
    if (representative < 0) {
      const auto [bin, inserted] = bins.insert(home);
      if (inserted) {
        bin_head.push_back(v);
        bin_tail.push_back(v);
      } else {
        next_entry[as_size(bin_tail[as_size(bin)])] = v;
        bin_tail[as_size(bin)] = v;
      }
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      if (!(axes & (1u << c))) rounded(v, c) = canonical(representative, c);
    }
  }

  const UniqueRows merged = unique_rows(rounded);
  Indices merged_faces(faces.rows(), 3);
  for (Eigen::Index i = 0; i < faces.size(); ++i) merged_faces.data()[i] = merged.inverse(faces.data()[i]);
  merged_faces = remove_faces(merged_faces, degenerate_face_mask(merged_faces));
  if (merged_faces.rows() == 0) return empty_mesh();

  // Zero-area faces, judged in Cartesian units scaled by the cell's size.
  const double scale = std::max(1.0, Eigen::JacobiSVD<Eigen::Matrix3d>(cell_matrix).singularValues()(0));
  const double area_threshold = 256.0 * EPS * scale * scale;
  const Points cartesian = transform_points(merged.rows, cell_matrix);
  std::vector<bool> flat(as_size(merged_faces.rows()));
  for (Eigen::Index f = 0; f < merged_faces.rows(); ++f) {
    const Eigen::RowVector3d a = cartesian.row(merged_faces(f, 0));
    const Eigen::RowVector3d ab = cartesian.row(merged_faces(f, 1)) - a;
    const Eigen::RowVector3d ac = cartesian.row(merged_faces(f, 2)) - a;
    flat[as_size(f)] = !(ab.cross(ac).norm() > area_threshold);
  }
  merged_faces = remove_faces(merged_faces, flat);
  merged_faces = remove_faces(merged_faces, duplicate_face_mask(merged_faces));

  IndexedMesh out{merged.rows, std::move(merged_faces)};
  remove_unreferenced_vertices(out.vertices, out.faces);
  return out;
}

IndexedMesh _deduplicate_periodic_face_images(const Points& vertices, const Indices& faces) {
  if (faces.rows() == 0) return {vertices, faces};
  const CanonicalFractional canonical = _canonical_fractional(vertices);

  // A face's key: its corners as (master, shift) sorted ascending, shifts taken
  // relative to the first sorted corner (so that part is zero and left out),
  // so lattice translates share a key. Earlier faces with the same smallest
  // master form a chain; masters of neighbouring faces are close, which keeps
  // the look-ups local.
  constexpr int key_width = 9;
  std::vector<std::int64_t> keys(as_size(faces.rows()) * key_width);
  std::vector<std::int64_t> chain_head(as_size(canonical.masters.rows()), -1), chain_next(as_size(faces.rows()), -1);
  std::vector<bool> repeated(as_size(faces.rows()));
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    std::array<std::array<std::int64_t, 4>, 3> corners{};
    for (int k = 0; k < 3; ++k) {
      const std::int64_t v = faces(f, k);
      corners[as_size(k)] = {canonical.index(v), canonical.shifts(v, 0), canonical.shifts(v, 1), canonical.shifts(v, 2)};
    }
    std::sort(corners.begin(), corners.end());
    std::int64_t* key = &keys[as_size(f) * key_width];
    key[0] = corners[0][0];
    key[1] = corners[1][0];
    key[2] = corners[2][0];
    for (int k = 1; k < 3; ++k) {
      for (int c = 1; c < 4; ++c) key[3 * k + c - 1] = corners[as_size(k)][as_size(c)] - corners[0][as_size(c)];
    }
    std::int64_t& head = chain_head[as_size(key[0])];
    bool seen = false;
    for (std::int64_t g = head; g >= 0 && !seen; g = chain_next[as_size(g)]) {
      seen = std::equal(key, key + key_width, &keys[as_size(g) * key_width]);
    }
    repeated[as_size(f)] = seen;
    if (!seen) {
      chain_next[as_size(f)] = head;
      head = f;
    }
  }
  IndexedMesh out{vertices, remove_faces(faces, repeated)};
  remove_unreferenced_vertices(out.vertices, out.faces);
  return out;
}

Indices _orient_indexed_faces(const Indices& faces) {
  const Eigen::Index face_total = faces.rows();
  if (face_total == 0) return faces;

  // Face slots grouped by undirected edge in ascending (smaller, larger)
  // order: a counting sort by the smaller index, then each (short) bucket
  // sorted by the larger index; ties by occurrence keep it deterministic.
  struct Slot {
    std::int64_t hi, occurrence;
    bool operator<(const Slot& o) const { return hi != o.hi ? hi < o.hi : occurrence < o.occurrence; }
  };
  const std::int64_t vertex_bound = faces.maxCoeff() + 1;
  std::vector<std::int64_t> bucket(as_size(vertex_bound) + 1, 0);
  for (Eigen::Index f = 0; f < face_total; ++f) {
    for (int s = 0; s < 3; ++s) ++bucket[as_size(std::min(faces(f, s), faces(f, (s + 1) % 3))) + 1];
  }
  for (std::size_t v = 0; v < as_size(vertex_bound); ++v) bucket[v + 1] += bucket[v];
  std::vector<Slot> slots(as_size(face_total) * 3);
  {
    std::vector<std::int64_t> fill(bucket.begin(), bucket.end() - 1);
    for (Eigen::Index f = 0; f < face_total; ++f) {
      for (int s = 0; s < 3; ++s) {
        const std::int64_t a = faces(f, s), b = faces(f, (s + 1) % 3);
        slots[as_size(fill[as_size(std::min(a, b))]++)] = {std::max(a, b), 3 * f + s};
      }
    }
  }
  for (std::size_t v = 0; v < as_size(vertex_bound); ++v) {
    std::sort(slots.begin() + bucket[v], slots.begin() + bucket[v + 1]);
  }

  auto forward = [&](std::int64_t occurrence) {
    const Eigen::Index f = occurrence / 3;
    const int s = static_cast<int>(occurrence % 3);
    return faces(f, s) < faces(f, (s + 1) % 3);
  };
  // Neighbour pairs of the edges used by exactly two slots, in edge order.
  struct Pair {
    std::int64_t a, b;
    bool must_differ;
  };
  std::vector<Pair> pairs;
  pairs.reserve(slots.size() / 2);
  for (std::size_t v = 0; v < as_size(vertex_bound); ++v) {
    const auto end = as_size(bucket[v + 1]);
    for (std::size_t i = as_size(bucket[v]); i < end;) {
      std::size_t j = i + 1;
      while (j < end && slots[j].hi == slots[i].hi) ++j;
      if (j - i == 2) {
        pairs.push_back({slots[i].occurrence / 3, slots[i + 1].occurrence / 3,
                         forward(slots[i].occurrence) == forward(slots[i + 1].occurrence)});
      }
      i = j;
    }
  }

  // Neighbour lists in compressed rows, keeping the edge order.
  std::vector<std::int64_t> offsets(as_size(face_total) + 1, 0);
  for (const Pair& p : pairs) {
    ++offsets[as_size(p.a) + 1];
    ++offsets[as_size(p.b) + 1];
  }
  for (std::size_t f = 0; f < as_size(face_total); ++f) offsets[f + 1] += offsets[f];
  std::vector<std::int64_t> fill(offsets.begin(), offsets.end() - 1);
  std::vector<std::int64_t> neighbours(as_size(offsets.back()));
  std::vector<unsigned char> flags(as_size(offsets.back()));
  for (const Pair& p : pairs) {
    const auto ia = as_size(fill[as_size(p.a)]++);
    neighbours[ia] = p.b;
    flags[ia] = p.must_differ;
    const auto ib = as_size(fill[as_size(p.b)]++);
    neighbours[ib] = p.a;
    flags[ib] = p.must_differ;
  }

  std::vector<unsigned char> flipped(as_size(face_total), 0), visited(as_size(face_total), 0);
  std::vector<std::int64_t> stack;
  for (Eigen::Index start = 0; start < face_total; ++start) {
    if (visited[as_size(start)]) continue;
    visited[as_size(start)] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::int64_t current = stack.back();
      stack.pop_back();
      for (auto e = offsets[as_size(current)]; e < offsets[as_size(current) + 1]; ++e) {
        const std::int64_t neighbour = neighbours[as_size(e)];
        if (visited[as_size(neighbour)]) continue;
        visited[as_size(neighbour)] = 1;
        flipped[as_size(neighbour)] = flipped[as_size(current)] ^ flags[as_size(e)];
        stack.push_back(neighbour);
      }
    }
  }

  Indices out = faces;
  for (Eigen::Index f = 0; f < face_total; ++f) {
    if (flipped[as_size(f)]) std::swap(out(f, 1), out(f, 2));
  }
  return out;
}

}  // namespace vgr_v2
