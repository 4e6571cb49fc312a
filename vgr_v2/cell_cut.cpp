#include "vgr_v2/cell_cut.hpp"

#include <Eigen/SVD>
#include <algorithm>
#include <array>
#include <bit>
#include <unordered_map>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "vgr_v2/detail/cell_cut.hpp"
#include "vgr_v2/detail/periodic_mesh.hpp"
#include "vgr_v2/errors.hpp"
#include "vgr_v2/integer_key_hash.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/numeric.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_v2 {
namespace {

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

// A convex polygon of at most 3 + 2 + 2 corners (a triangle cut by two slabs).
struct SlabPolygon {
  std::array<std::array<double, 3>, 8> corners{};
  int size = 0;
};

// The part of `polygon` where lower <= coordinate `axis` <= upper.
SlabPolygon clip_to_slab(const SlabPolygon& polygon, int axis, double lower, double upper) {
  SlabPolygon current = polygon;
  for (int side = 0; side < 2; ++side) {
    SlabPolygon next;
    const double bound = side == 0 ? lower : upper;
    auto inside = [&](const std::array<double, 3>& p) { return side == 0 ? p[axis] >= bound : p[axis] <= bound; };
    for (int k = 0; k < current.size; ++k) {
      const auto& previous = current.corners[as_size((k + current.size - 1) % current.size)];
      const auto& here = current.corners[as_size(k)];
      if (inside(previous) != inside(here)) {
        const double s = (bound - previous[axis]) / (here[axis] - previous[axis]);
        auto& crossing = next.corners[as_size(next.size++)];
        for (int c = 0; c < 3; ++c) crossing[as_size(c)] = previous[as_size(c)] + s * (here[as_size(c)] - previous[as_size(c)]);
        crossing[as_size(axis)] = bound;
      }
      if (inside(here)) next.corners[as_size(next.size++)] = here;
    }
    current = next;
    if (current.size == 0) break;
  }
  return current;
}

[[noreturn]] void fail_output_limit(std::int64_t limit) {
  throw OutputLimitError("Разрезание по ячейке превышает предел в " + format_count(limit) +
                         " треугольников: грани поверхности простираются слишком далеко за пределы ячейки.");
}

// Whole translations from ceil(lower_bound) to floor(upper_bound). Bounds
// beyond +-4e18 (not finite, or past where int64 shifts plus a translation
// could overflow) count as beyond the limit: so far from the cell, doubles no
// longer place a face's corners to a fraction of a cell anyway.
std::array<std::int64_t, 2> translation_range(double lower_bound, double upper_bound, std::int64_t limit) {
  constexpr double LIMIT = 4.0e18;
  const double first = std::ceil(lower_bound), last = std::floor(upper_bound);
  if (!(std::fabs(first) < LIMIT && std::fabs(last) < LIMIT)) fail_output_limit(limit);
  return {static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

// The lattice translations t (x outermost, then y, then z, each ascending)
// whose image of face f reaches the output window: its bounding box reaches
// the window by the clip tolerance. A face that spans many cells reaches the
// window with only a thin sliver of those images; for it the images whose
// triangle stays farther than a margin from the window are left out (they
// would be clipped away completely), so that the work follows the output.
class FaceImages {
 public:
  // Bounding-box images up to this count are taken whole.
  static constexpr std::int64_t SMALL_FACE_IMAGES = 27;
  // Distance from the window, in fractional units, beyond which an image of a
  // large face contributes nothing: well above the merge tolerance of the
  // cleaning, so such images cannot even be matched at a seam.
  static constexpr double LARGE_FACE_MARGIN = 1e-3;

  FaceImages(const PeriodicMesh& mesh, Eigen::Index f, std::int64_t limit) : limit_(limit) {
    std::array<double, 3> lo{}, hi{};
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 3; ++c) {
        const double t = mesh.master_vertices(mesh.faces(f, k), c) + static_cast<double>(mesh.face_shifts(f, 3 * k + c));
        triangle_.corners[as_size(k)][as_size(c)] = t;
        lo[as_size(c)] = k == 0 ? t : std::min(lo[as_size(c)], t);
        hi[as_size(c)] = k == 0 ? t : std::max(hi[as_size(c)], t);
      }
    }
    triangle_.size = 3;
    double count = 1.0;
    for (int c = 0; c < 3; ++c) {
      range_[as_size(c)] =
          translation_range(_OUTPUT_CELL_LOWER - hi[as_size(c)] - _CLIP_TOLERANCE, _OUTPUT_CELL_UPPER - lo[as_size(c)] + _CLIP_TOLERANCE, limit_);
      count *= static_cast<double>(std::max<std::int64_t>(0, range_[as_size(c)][1] - range_[as_size(c)][0] + 1));
      extent_ = std::max({extent_, std::fabs(lo[as_size(c)]), std::fabs(hi[as_size(c)])});
    }
    small_ = count <= static_cast<double>(SMALL_FACE_IMAGES);
  }

  // Takes the images' count from `budget`, the number of images the caller
  // may still take; running out of it fails. The count costs a constant per
  // (tx, ty) column, not per image.
  void count(std::int64_t& budget) const {
    walk(budget, [](std::int64_t, std::int64_t, std::int64_t) {}, false);
  }
  // Calls visit(tx, ty, tz) per image in order.
  template <typename Visit>
  void for_each(Visit visit) const {
    std::int64_t unlimited = std::numeric_limits<std::int64_t>::max();
    walk(unlimited, visit, true);
  }

 private:
  template <typename Visit>
  void walk(std::int64_t& budget, Visit visit, bool visiting) const {
    auto take = [&](std::int64_t tx, std::int64_t ty, std::int64_t first, std::int64_t last) {
      if (last < first) return;
      if (last - first >= budget) fail_output_limit(limit_);
      budget -= last - first + 1;
      if (visiting) {
        for (std::int64_t tz = first; tz <= last; ++tz) visit(tx, ty, tz);
      }
    };
    if (small_) {
      for (std::int64_t tx = range_[0][0]; tx <= range_[0][1]; ++tx) {
        for (std::int64_t ty = range_[1][0]; ty <= range_[1][1]; ++ty) take(tx, ty, range_[2][0], range_[2][1]);
      }
      return;
    }
    // Every translation tried below yields at least one image (each range
    // comes from the extent of a non-empty slice), so the loops end within
    // the budget.
    const double margin = LARGE_FACE_MARGIN + 64.0 * EPS * extent_;
    const double lower = _OUTPUT_CELL_LOWER - margin, upper = _OUTPUT_CELL_UPPER + margin;
    auto slice_range = [&](const SlabPolygon& slice, int axis) {
      double low = slice.corners[0][as_size(axis)], high = low;
      for (int k = 1; k < slice.size; ++k) {
        low = std::min(low, slice.corners[as_size(k)][as_size(axis)]);
        high = std::max(high, slice.corners[as_size(k)][as_size(axis)]);
      }
      auto range = translation_range(lower - high, upper - low, limit_);
      range[0] = std::max(range[0], range_[as_size(axis)][0]);
      range[1] = std::min(range[1], range_[as_size(axis)][1]);
      return range;
    };
    if (range_[0][1] - range_[0][0] >= budget) fail_output_limit(limit_);
    for (std::int64_t tx = range_[0][0]; tx <= range_[0][1]; ++tx) {
      const SlabPolygon x_slice =
          clip_to_slab(triangle_, 0, lower - static_cast<double>(tx), upper - static_cast<double>(tx));
      if (x_slice.size == 0) continue;
      const auto ys = slice_range(x_slice, 1);
      if (ys[1] - ys[0] >= budget) fail_output_limit(limit_);
      for (std::int64_t ty = ys[0]; ty <= ys[1]; ++ty) {
        const SlabPolygon y_slice =
            clip_to_slab(x_slice, 1, lower - static_cast<double>(ty), upper - static_cast<double>(ty));
        if (y_slice.size == 0) continue;
        const auto zs = slice_range(y_slice, 2);
        take(tx, ty, zs[0], zs[1]);
      }
    }
  }

  std::int64_t limit_;
  SlabPolygon triangle_;
  std::array<std::array<std::int64_t, 2>, 3> range_{};
  double extent_ = 0.0;
  bool small_ = true;
};

}  // namespace

TriangleMesh PeriodicMesh::to_cell_mesh(std::int64_t max_image_faces) const {
  bool consistent = false;
  return _cut_to_cell(*this, max_image_faces, consistent);
}

TriangleMesh _cut_to_cell(const PeriodicMesh& periodic, std::int64_t max_image_faces, bool& consistent_winding) {
  const Points& master_vertices = periodic.master_vertices;
  const Indices& faces = periodic.faces;
  const FaceShifts& face_shifts = periodic.face_shifts;
  const CellMatrix& cell_matrix = periodic.cell_matrix;
  consistent_winding = true;
  const Eigen::Index face_total = faces.rows();
  if (face_total == 0) return TriangleMesh(Points(0, 3), Indices(0, 3));

  // Image faces; one vertex per distinct (master, total shift), in order of
  // first use. A master's first few shifts form a short chain in one flat
  // array (entry number = vertex number), which is all most masters have;
  // shifts beyond that (masters of faces across many cells) go to a hash
  // table, so no look-up walks a long chain.
  constexpr int CHAIN_LENGTH = 8;
  struct ShiftEntry {
    std::array<std::int64_t, 3> shift;
    std::int64_t next;
  };
  std::vector<std::int64_t> image_corners;
  std::vector<std::int64_t> chain_head(as_size(master_vertices.rows()), -1);
  std::vector<unsigned char> chain_length(as_size(master_vertices.rows()), 0);
  std::vector<ShiftEntry> entries;
  entries.reserve(as_size(master_vertices.rows()) * 2);
  std::unordered_map<std::array<std::int64_t, 4>, std::int64_t, IntegerKeyHash> overflow;
  auto vertex_of = [&](std::int64_t master, const std::array<std::int64_t, 3>& shift) -> std::pair<std::int64_t, bool> {
    for (std::int64_t e = chain_head[as_size(master)]; e >= 0; e = entries[as_size(e)].next) {
      if (entries[as_size(e)].shift == shift) return {e, false};
    }
    const auto next = static_cast<std::int64_t>(entries.size());
    if (chain_length[as_size(master)] == CHAIN_LENGTH) {
      const auto [it, inserted] = overflow.try_emplace({master, shift[0], shift[1], shift[2]}, next);
      if (!inserted) return {it->second, false};
      entries.push_back({shift, -1});
      return {next, true};
    }
    entries.push_back({shift, chain_head[as_size(master)]});
    chain_head[as_size(master)] = next;
    ++chain_length[as_size(master)];
    return {next, true};
  };
  std::vector<double> positions;
  positions.reserve(as_size(master_vertices.rows()) * 6);
  // Counted first, so that an output beyond the limit fails before any of it
  // is built.
  std::int64_t budget = max_image_faces;
  for (Eigen::Index f = 0; f < face_total; ++f) FaceImages(periodic, f, max_image_faces).count(budget);
  image_corners.reserve(3 * as_size(max_image_faces - budget));
  for (Eigen::Index f = 0; f < face_total; ++f) {
    FaceImages(periodic, f, max_image_faces).for_each([&](std::int64_t tx, std::int64_t ty, std::int64_t tz) {
      const std::array<std::int64_t, 3> t{tx, ty, tz};
      for (int k = 0; k < 3; ++k) {
        const std::int64_t master = faces(f, k);
        std::array<std::int64_t, 3> shift{};
        for (int c = 0; c < 3; ++c) {
          if (__builtin_add_overflow(face_shifts(f, 3 * k + c), t[as_size(c)], &shift[as_size(c)])) {
            fail_output_limit(max_image_faces);
          }
        }
        const auto [vertex, inserted] = vertex_of(master, shift);
        if (inserted) {
          for (int c = 0; c < 3; ++c) positions.push_back(master_vertices(master, c) + static_cast<double>(shift[as_size(c)]));
        }
        image_corners.push_back(vertex);
      }
    });
  }
  Indices image_faces(static_cast<Eigen::Index>(image_corners.size() / 3), 3);
  std::copy(image_corners.begin(), image_corners.end(), image_faces.data());
  // Freed for real before the clipping (assigning {} keeps the storage).
  std::vector<std::int64_t>().swap(image_corners);
  std::vector<ShiftEntry>().swap(entries);
  decltype(overflow)().swap(overflow);

  IndexedMesh mesh{points_from(positions), std::move(image_faces)};
  for (int axis = 0; axis < 3; ++axis) {
    snap_to_cell_faces(mesh.vertices, axis);
    mesh = _clip_indexed_mesh_axis(mesh.vertices, mesh.faces, axis, _OUTPUT_CELL_LOWER, true);
    mesh = _clip_indexed_mesh_axis(mesh.vertices, mesh.faces, axis, _OUTPUT_CELL_UPPER, false);
  }
  mesh = _clean_fractional_mesh(mesh.vertices, mesh.faces, cell_matrix);
  mesh = _deduplicate_periodic_face_images(mesh.vertices, mesh.faces);
  Indices oriented = _orient_indexed_faces(mesh.faces, consistent_winding);
  return TriangleMesh(transform_points(mesh.vertices, cell_matrix), std::move(oriented));
}

IndexedMesh clip_indexed_mesh_axis(const Points& vertices, const Indices& faces, int axis, double boundary,
                                   bool keep_greater) {
  return _clip_indexed_mesh_axis(vertices, faces, axis, boundary, keep_greater);
}

IndexedMesh clean_fractional_mesh(const Points& vertices, const Indices& faces, const CellMatrix& cell_matrix) {
  return _clean_fractional_mesh(vertices, faces, cell_matrix);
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
  std::unordered_map<std::array<std::int64_t, 2>, std::int64_t, IntegerKeyHash> edge_points;
  edge_points.reserve(as_size(crossing) * 2);
  std::vector<double> new_positions;
  std::vector<std::int64_t> pieces;
  pieces.reserve(as_size(crossing) * 6);
  auto crossing_point = [&](std::int64_t i, std::int64_t j) -> std::int64_t {
    if (on_plane[as_size(i)]) return i;
    if (on_plane[as_size(j)]) return j;
    const auto [entry, inserted] =
        edge_points.try_emplace({std::min(i, j), std::max(i, j)}, static_cast<std::int64_t>(edge_points.size()));
    const std::int64_t index = entry->second;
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
  std::unordered_map<std::array<std::int64_t, 3>, std::int64_t, IntegerKeyHash> bins;
  std::vector<std::int64_t> bin_head, bin_tail, next_entry(as_size(n), -1);
  // Most of the 27 look-ups find no bin; a bit per hash value of the bins in
  // use answers those without touching the table.
  const auto boundary_total = static_cast<std::size_t>(
      std::count_if(boundary_axes.begin(), boundary_axes.end(), [](unsigned char axes) { return axes != 0; }));
  bins.reserve(boundary_total);
  const std::size_t occupied_mask = std::bit_ceil(8 * boundary_total + 64) - 1;
  std::vector<bool> occupied(occupied_mask + 1, false);
  const IntegerKeyHash bin_hash;
  auto bin_of = [&](Eigen::Index v) {
    std::array<std::int64_t, 3> b{};
    // Clamped so that far-away (unreferenced) vertices convert safely; the
    // match test below is exact anyway.
    constexpr double BIN_LIMIT = 4.0e18;
    for (int c = 0; c < 3; ++c) {
      b[as_size(c)] = static_cast<std::int64_t>(
          std::clamp(std::floor(canonical(v, c) / _MERGE_TOLERANCE), -BIN_LIMIT, BIN_LIMIT));
    }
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
      if (!occupied[bin_hash(b) & occupied_mask]) continue;
      const auto found = bins.find(b);
      if (found == bins.end()) continue;
      const std::int64_t bin = found->second;
      for (std::int64_t e = bin_head[as_size(bin)]; e >= 0; e = next_entry[as_size(e)]) {
        if (matches(e, v)) {
          representative = e;
          break;
        }
      }
    }
    if (representative < 0) {
      const auto [entry, inserted] = bins.try_emplace(home, static_cast<std::int64_t>(bins.size()));
      const std::int64_t bin = entry->second;
      occupied[bin_hash(home) & occupied_mask] = true;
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
  // Zero-area faces, judged in Cartesian units scaled by the cell's size.
  const double scale = std::max(1.0, Eigen::JacobiSVD<Eigen::Matrix3d>(cell_matrix).singularValues()(0));
  merged_faces = remove_degenerate_and_duplicate_faces(merged_faces, transform_points(merged.rows, cell_matrix),
                                                       _FLAT_FACE_DOUBLED_AREA_FACTOR * scale * scale);
  if (merged_faces.rows() == 0) return empty_mesh();

  IndexedMesh out{merged.rows, std::move(merged_faces)};
  remove_unreferenced_vertices(out.vertices, out.faces);
  return out;
}

IndexedMesh _deduplicate_periodic_face_images(const Points& vertices, const Indices& faces) {
  if (faces.rows() == 0) return {vertices, faces};
  const CanonicalFractional canonical = _canonical_fractional(vertices);

  // A face's key: its corners as (master, shift) sorted ascending, shifts taken
  // relative to the first sorted corner (so that part is zero and left out),
  // so lattice translates share a key. Faces are grouped by their smallest
  // master (a counting sort) and each group sorted by the rest of the key and
  // then the face number: translates meet, the first of them first, in
  // O(F log valence) however many faces share a vertex.
  constexpr std::size_t KEY = 9;
  const auto face_total = as_size(faces.rows());
  std::vector<std::int64_t> keys(face_total * KEY);
  std::vector<std::int64_t> group_start(as_size(canonical.masters.rows()) + 1, 0);
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    std::array<std::array<std::int64_t, 4>, 3> corners{};
    for (int k = 0; k < 3; ++k) {
      const std::int64_t v = faces(f, k);
      corners[as_size(k)] = {canonical.index(v), canonical.shifts(v, 0), canonical.shifts(v, 1), canonical.shifts(v, 2)};
    }
    std::sort(corners.begin(), corners.end());
    std::int64_t* key = &keys[as_size(f) * KEY];
    key[0] = corners[0][0];
    key[1] = corners[1][0];
    key[2] = corners[2][0];
    for (int k = 1; k < 3; ++k) {
      for (int c = 1; c < 4; ++c) key[3 * k + c - 1] = corners[as_size(k)][as_size(c)] - corners[0][as_size(c)];
    }
    ++group_start[as_size(key[0]) + 1];
  }
  for (std::size_t m = 1; m < group_start.size(); ++m) group_start[m] += group_start[m - 1];
  std::vector<std::int64_t> order(face_total);
  {
    std::vector<std::int64_t> fill(group_start.begin(), group_start.end() - 1);
    for (std::size_t f = 0; f < face_total; ++f) order[as_size(fill[as_size(keys[f * KEY])]++)] = static_cast<std::int64_t>(f);
  }
  auto key_of = [&](std::int64_t f) { return &keys[as_size(f) * KEY]; };
  auto same_key = [&](std::int64_t f, std::int64_t g) { return std::equal(key_of(f), key_of(f) + KEY, key_of(g)); };
  std::vector<bool> repeated(face_total);
  for (std::size_t m = 0; m + 1 < group_start.size(); ++m) {
    const auto begin = order.begin() + group_start[m], end = order.begin() + group_start[m + 1];
    if (end - begin < 2) continue;
    std::sort(begin, end, [&](std::int64_t f, std::int64_t g) {
      const std::int64_t *x = key_of(f), *y = key_of(g);
      for (std::size_t c = 1; c < KEY; ++c) {
        if (x[c] != y[c]) return x[c] < y[c];
      }
      return f < g;
    });
    for (auto it = begin + 1; it != end; ++it) {
      if (same_key(*it, *(it - 1))) repeated[as_size(*it)] = true;
    }
  }
  IndexedMesh out{vertices, remove_faces(faces, repeated)};
  remove_unreferenced_vertices(out.vertices, out.faces);
  return out;
}

Indices _orient_indexed_faces(const Indices& faces) {
  bool consistent = false;
  return _orient_indexed_faces(faces, consistent);
}

Indices _orient_indexed_faces(const Indices& faces, bool& consistent_after) {
  const Eigen::Index face_total = faces.rows();
  consistent_after = true;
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
    bool forward_a, forward_b;  // the slots' directions before any flip
    bool loop;                  // an edge between two equal corners
  };
  std::vector<Pair> pairs;
  pairs.reserve(slots.size() / 2);
  for (std::size_t v = 0; v < as_size(vertex_bound); ++v) {
    const auto end = as_size(bucket[v + 1]);
    for (std::size_t i = as_size(bucket[v]); i < end;) {
      std::size_t j = i + 1;
      while (j < end && slots[j].hi == slots[i].hi) ++j;
      if (j - i == 2) {
        const bool forward_a = forward(slots[i].occurrence), forward_b = forward(slots[i + 1].occurrence);
        pairs.push_back({slots[i].occurrence / 3, slots[i + 1].occurrence / 3, forward_a == forward_b, forward_a,
                         forward_b, slots[i].hi == static_cast<std::int64_t>(v)});
      }
      i = j;
    }
  }

  const AdjacencyList graph = build_adjacency(face_total, static_cast<std::int64_t>(pairs.size()), [&](std::int64_t p) {
    return std::pair{pairs[as_size(p)].a, pairs[as_size(p)].b};
  });
  std::vector<unsigned char> must_differ(pairs.size());
  for (std::size_t p = 0; p < pairs.size(); ++p) must_differ[p] = pairs[p].must_differ;
  const std::vector<unsigned char> flipped = orientation_flips(graph, must_differ);

  Indices out = faces;
  for (Eigen::Index f = 0; f < face_total; ++f) {
    if (flipped[as_size(f)]) std::swap(out(f, 1), out(f, 2));
  }
  // The winding is consistent when every edge used by two slots is run once
  // each way. A flip reverses the slots of its face, except those of an edge
  // between two equal corners, which run neither way.
  for (const Pair& pair : pairs) {
    const bool a = pair.forward_a != (!pair.loop && flipped[as_size(pair.a)] != 0);
    const bool b = pair.forward_b != (!pair.loop && flipped[as_size(pair.b)] != 0);
    if (a == b) {
      consistent_after = false;
      break;
    }
  }
  return out;
}

}  // namespace vgr_v2
