/*
 * Cleans, measures, splits, merges and joins indexed triangle meshes. Equal rows, faces and edges
 * are found by sorting, which puts them in adjacent runs and keeps results independent of any hash
 * order. The sorted edge slots feed the winding and closedness checks through for_each_edge, and
 * the component labelling directly. Face filters produce masks that remove_faces applies.
 * Functions that drop or merge the vertices of a TriangleMesh build an old-to-new index map,
 * rewrite the faces with it, and carry along the point data whose length matches the vertex count.
 */
#include "vgr_v2/triangle_mesh.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include <Eigen/Geometry>

#include "vgr_v2/detail/cell_cut.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_v2 {
namespace {

using DynamicIndexRows = Eigen::Matrix<std::int64_t, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Sorted order of row indexes under a lexicographic comparison, ties broken by
// index so the result is deterministic.
template <typename Less>
std::vector<std::int64_t> sorted_order(std::int64_t n, Less less) {
  std::vector<std::int64_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // Since ties keep rising index, the first entry in a run of equal rows is its lowest index, and
  // unique_rows takes that one as the representative.
  std::stable_sort(order.begin(), order.end(), less);
  return order;
}

// Every face slot's undirected edge as (smaller, larger, forward), sorted so
// that the slots of one edge are adjacent. Flat arrays: no allocation per edge.
struct EdgeSlot {
  std::int64_t lo, hi, face;
  bool forward;
};

std::vector<EdgeSlot> sorted_edge_slots(const Indices& faces) {
  std::vector<EdgeSlot> slots;
  slots.reserve(static_cast<std::size_t>(faces.rows()) * 3);
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    for (int s = 0; s < 3; ++s) {
      const auto a = faces(f, s), b = faces(f, (s + 1) % 3);
      // Face 2, 5, 3 gives (2, 5, forward), (3, 5, not forward) and (2, 3, not forward). A side
      // whose two ends are the same vertex counts as not forward.
      slots.push_back({std::min(a, b), std::max(a, b), f, a < b});
    }
  }
  // The face is not compared, so the order within one edge's run is unspecified. The users of this
  // list depend only on counts, or on unions whose outcome is the same in any order.
  std::sort(slots.begin(), slots.end(), [](const EdgeSlot& x, const EdgeSlot& y) {
    return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
  });
  return slots;
}

// Calls visit(count, forward_count) once per distinct undirected edge.
template <typename Visit>
void for_each_edge(const Indices& faces, Visit visit) {
  const auto slots = sorted_edge_slots(faces);
  for (std::size_t i = 0; i < slots.size();) {
    std::size_t j = i;
    // Counts the slots that walk the edge from its smaller to its larger index; each flag adds 0
    // or 1.
    int forward = 0;
    while (j < slots.size() && slots[j].lo == slots[i].lo && slots[j].hi == slots[i].hi) forward += slots[j++].forward;
    visit(static_cast<int>(j - i), forward);
    i = j;
  }
}

}  // namespace

UniqueRows unique_rows(const Points& points) {
  const auto n = points.rows();
  // Neither comparison holds between -0 and +0, so they tie and end up in one row. Coordinates
  // must not be NaN: it would tie with everything and break the strict weak ordering that the sort
  // requires.
  auto order = sorted_order(n, [&](std::int64_t i, std::int64_t j) {
    for (int c = 0; c < 3; ++c) {
      if (points(i, c) < points(j, c)) return true;
      if (points(j, c) < points(i, c)) return false;
    }
    return false;
  });
  UniqueRows result;
  result.inverse.resize(n);
  std::vector<std::int64_t> firsts;
  for (std::int64_t k = 0; k < n; ++k) {
    const auto i = order[static_cast<std::size_t>(k)];
    // Equal rows are adjacent, so checking the latest representative is enough. Points (2,0,0),
    // (1,0,0), (2,0,0) sort as 1, 0, 2, which gives representatives 1 and 0 and the inverse 1, 0,
    // 1.
    if (firsts.empty() || !(points.row(firsts.back()).array() == points.row(i).array()).all()) {
      firsts.push_back(i);
    }
    result.inverse(i) = static_cast<std::int64_t>(firsts.size()) - 1;
  }
  result.rows.resize(static_cast<Eigen::Index>(firsts.size()), 3);
  for (std::size_t u = 0; u < firsts.size(); ++u) {
    result.rows.row(static_cast<Eigen::Index>(u)) = points.row(firsts[u]);
    // Equal as numbers: store +0 for a -0 so keys print consistently.
    for (int c = 0; c < 3; ++c) result.rows(static_cast<Eigen::Index>(u), c) += 0.0;
  }
  return result;
}

// Same scheme as for points, but for integer rows of any width. The distinct rows come out in
// lexicographic order, and inverse(i) names the output row equal to input row i.
UniqueIndexRows unique_rows(const DynamicIndexRows& rows) {
  const auto n = rows.rows();
  const auto width = rows.cols();
  auto order = sorted_order(n, [&](std::int64_t i, std::int64_t j) {
    for (Eigen::Index c = 0; c < width; ++c) {
      if (rows(i, c) != rows(j, c)) return rows(i, c) < rows(j, c);
    }
    return false;
  });
  UniqueIndexRows result;
  result.inverse.resize(n);
  std::vector<std::int64_t> firsts;
  for (std::int64_t k = 0; k < n; ++k) {
    const auto i = order[static_cast<std::size_t>(k)];
    if (firsts.empty() || rows.row(firsts.back()) != rows.row(i)) firsts.push_back(i);
    result.inverse(i) = static_cast<std::int64_t>(firsts.size()) - 1;
  }
  result.rows.resize(static_cast<Eigen::Index>(firsts.size()), width);
  for (std::size_t u = 0; u < firsts.size(); ++u) {
    result.rows.row(static_cast<Eigen::Index>(u)) = rows.row(firsts[u]);
  }
  return result;
}

std::vector<bool> degenerate_face_mask(const Indices& faces) {
  std::vector<bool> mask(static_cast<std::size_t>(faces.rows()));
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    // Judged by indexes alone: a face with three different vertices at the same place passes here
    // and is left to flat_face_mask.
    mask[static_cast<std::size_t>(f)] =
        faces(f, 0) == faces(f, 1) || faces(f, 1) == faces(f, 2) || faces(f, 0) == faces(f, 2);
  }
  return mask;
}

std::vector<bool> duplicate_face_mask(const Indices& faces) {
  // Sort the faces by their sorted corner triple; within a run of equal
  // triples every face after the first (lowest index) is a duplicate.
  const auto n = faces.rows();
  std::vector<std::array<std::int64_t, 4>> keys(static_cast<std::size_t>(n));
  for (Eigen::Index f = 0; f < n; ++f) {
    std::array<std::int64_t, 3> t{faces(f, 0), faces(f, 1), faces(f, 2)};
    std::sort(t.begin(), t.end());
    // Sorting the corners ignores both starting corner and winding: 4, 1, 2 and 1, 4, 2 both give
    // 1, 2, 4, so a reversed copy counts as a duplicate. The face index as last key puts the
    // lowest face first in its run.
    keys[static_cast<std::size_t>(f)] = {t[0], t[1], t[2], f};
  }
  std::sort(keys.begin(), keys.end());
  std::vector<bool> mask(static_cast<std::size_t>(n));
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (keys[i][0] == keys[i - 1][0] && keys[i][1] == keys[i - 1][1] && keys[i][2] == keys[i - 1][2]) {
      mask[static_cast<std::size_t>(keys[i][3])] = true;
    }
  }
  return mask;
}

Indices remove_faces(const Indices& faces, const std::vector<bool>& drop) {
  // drop needs one entry per face: its false entries size the output, and the loop then fills
  // exactly that many rows in their original order.
  const auto kept = std::count(drop.begin(), drop.end(), false);
  Indices out(kept, 3);
  Eigen::Index r = 0;
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    if (!drop[static_cast<std::size_t>(f)]) out.row(r++) = faces.row(f);
  }
  return out;
}

std::vector<bool> flat_face_mask(const Points& vertices, const Indices& faces, double doubled_area) {
  std::vector<bool> flat(static_cast<std::size_t>(faces.rows()));
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    const Eigen::RowVector3d a = vertices.row(faces(f, 0));
    const Eigen::RowVector3d ab = vertices.row(faces(f, 1)) - a;
    const Eigen::RowVector3d ac = vertices.row(faces(f, 2)) - a;
    // The length of the cross product is twice the area, hence the doubled threshold. Written as a
    // negated comparison, the test also marks a face as flat when its area is NaN.
    flat[static_cast<std::size_t>(f)] = !(ab.cross(ac).norm() > doubled_area);
  }
  return flat;
}

Indices remove_degenerate_and_duplicate_faces(const Indices& faces, const Points& vertices,
                                              std::optional<double> flat_doubled_area) {
  // A mask is indexed by face position, so each one is computed from the list the previous step
  // left. Without a threshold the vertex positions are not looked at.
  Indices kept = remove_faces(faces, degenerate_face_mask(faces));
  if (flat_doubled_area) kept = remove_faces(kept, flat_face_mask(vertices, kept, *flat_doubled_area));
  return remove_faces(kept, duplicate_face_mask(kept));
}

namespace {
// New index per old vertex (-1 when unreferenced) and the kept old indexes.
std::vector<std::int64_t> referenced_map(std::int64_t vertex_count, const Indices& faces,
                                         std::vector<std::int64_t>& kept) {
  std::vector<char> used(static_cast<std::size_t>(vertex_count), 0);
  // Walks the face entries as one flat array, since the corner's place in its face does not matter
  // here. Every index must lie in 0 to vertex_count - 1.
  for (Eigen::Index i = 0; i < faces.size(); ++i) used[static_cast<std::size_t>(faces.data()[i])] = 1;
  std::vector<std::int64_t> map(static_cast<std::size_t>(vertex_count), -1);
  kept.clear();
  for (std::int64_t v = 0; v < vertex_count; ++v) {
    if (used[static_cast<std::size_t>(v)]) {
      // If only vertices 0, 2 and 3 of five are used, kept is 0, 2, 3 and the map is 0, -1, 1, 2,
      // -1. The kept vertices stay in their relative order.
      map[static_cast<std::size_t>(v)] = static_cast<std::int64_t>(kept.size());
      kept.push_back(v);
    }
  }
  return map;
}
}  // namespace

void remove_unreferenced_vertices(Points& vertices, Indices& faces) {
  std::vector<std::int64_t> kept;
  const auto map = referenced_map(vertices.rows(), faces, kept);
  Points out(static_cast<Eigen::Index>(kept.size()), 3);
  for (std::size_t k = 0; k < kept.size(); ++k) out.row(static_cast<Eigen::Index>(k)) = vertices.row(kept[k]);
  // No -1 can get into the faces, because every vertex named by a face was marked as used.
  for (Eigen::Index i = 0; i < faces.size(); ++i) faces.data()[i] = map[static_cast<std::size_t>(faces.data()[i])];
  vertices = std::move(out);
}

TriangleMesh remove_unreferenced_vertices(const TriangleMesh& mesh) {
  std::vector<std::int64_t> kept;
  const auto map = referenced_map(mesh.vertices.rows(), mesh.faces, kept);
  TriangleMesh out;
  out.vertices.resize(static_cast<Eigen::Index>(kept.size()), 3);
  for (std::size_t k = 0; k < kept.size(); ++k) out.vertices.row(static_cast<Eigen::Index>(k)) = mesh.vertices.row(kept[k]);
  out.faces = mesh.faces;
  for (Eigen::Index i = 0; i < out.faces.size(); ++i) out.faces.data()[i] = map[static_cast<std::size_t>(out.faces.data()[i])];
  for (const auto& [name, values] : mesh.point_data) {
    // An array of another length has no value per vertex to pick from, so it is left out of the
    // result.
    if (values.size() != mesh.vertices.rows()) continue;
    Vector kept_values(static_cast<Eigen::Index>(kept.size()));
    for (std::size_t k = 0; k < kept.size(); ++k) kept_values(static_cast<Eigen::Index>(k)) = values(kept[k]);
    out.point_data[name] = std::move(kept_values);
  }
  return out;
}

// Rounding only decides which vertices meet; the output keeps the unrounded position of the first
// vertex in each group. Points closer than one rounding step can still stay apart: with two
// decimals, 0.124 and 0.126 become 0.12 and 0.13. Faces are all kept, even when two of their
// corners become the same vertex.
TriangleMesh merge_vertices(const TriangleMesh& mesh, int decimals) {
  Points rounded = mesh.vertices;
  for (Eigen::Index i = 0; i < rounded.size(); ++i) rounded.data()[i] = round_decimals(rounded.data()[i], decimals);
  const auto unique = unique_rows(rounded);
  // Number the merged vertices in order of their first occurrence.
  std::vector<std::int64_t> new_index(static_cast<std::size_t>(unique.rows.rows()), -1);
  std::vector<std::int64_t> first;
  IndexVector remap(mesh.vertices.rows());
  for (Eigen::Index v = 0; v < mesh.vertices.rows(); ++v) {
    auto& slot = new_index[static_cast<std::size_t>(unique.inverse(v))];
    // unique_rows numbers the groups in sorted order, so they are renumbered here: an inverse of
    // 1, 0, 1 becomes the remap 0, 1, 0, with first holding 0 and 1.
    if (slot < 0) {
      slot = static_cast<std::int64_t>(first.size());
      first.push_back(v);
    }
    remap(v) = slot;
  }
  TriangleMesh out;
  out.vertices.resize(static_cast<Eigen::Index>(first.size()), 3);
  for (std::size_t k = 0; k < first.size(); ++k) out.vertices.row(static_cast<Eigen::Index>(k)) = mesh.vertices.row(first[k]);
  out.faces = mesh.faces;
  for (Eigen::Index i = 0; i < out.faces.size(); ++i) out.faces.data()[i] = remap(out.faces.data()[i]);
  for (const auto& [name, values] : mesh.point_data) {
    if (values.size() != mesh.vertices.rows()) continue;
    Vector merged(static_cast<Eigen::Index>(first.size()));
    // A merged vertex takes the value of its first member, not an average, which matches how its
    // position is chosen.
    for (std::size_t k = 0; k < first.size(); ++k) merged(static_cast<Eigen::Index>(k)) = values(first[k]);
    out.point_data[name] = std::move(merged);
  }
  return out;
}

bool has_consistent_winding(const Indices& faces) {
  bool consistent = true;
  // Two faces that agree walk their shared edge in opposite directions, so exactly one of the two
  // slots is forward. Edges with one slot, or with three or more, are not judged, so an open mesh
  // can pass.
  for_each_edge(faces, [&](int count, int forward) { consistent = consistent && !(count == 2 && forward != 1); });
  return consistent;
}

bool is_watertight(const Indices& faces) {
  // An empty list has no edge that could fail the test below, so it is ruled out here.
  if (faces.rows() == 0) return false;
  bool closed = true;
  for_each_edge(faces, [&](int count, int) { closed = closed && count == 2; });
  return closed;
}

double surface_area(const TriangleMesh& mesh) {
  double area = 0.0;
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    const Eigen::Vector3d a = mesh.vertices.row(mesh.faces(f, 0)).transpose();
    const Eigen::Vector3d b = mesh.vertices.row(mesh.faces(f, 1)).transpose();
    const Eigen::Vector3d c = mesh.vertices.row(mesh.faces(f, 2)).transpose();
    area += 0.5 * (b - a).cross(c - a).norm();
  }
  return area;
}

// Each term is six times the signed volume of the tetrahedron between a face and the origin. On a
// closed, consistently wound mesh the parts outside the surface cancel, so the position of the
// origin does not matter. Outward winding gives a positive volume, inward winding a negative one.
double signed_volume(const TriangleMesh& mesh) {
  double volume = 0.0;
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    const Eigen::Vector3d a = mesh.vertices.row(mesh.faces(f, 0)).transpose();
    const Eigen::Vector3d b = mesh.vertices.row(mesh.faces(f, 1)).transpose();
    const Eigen::Vector3d c = mesh.vertices.row(mesh.faces(f, 2)).transpose();
    volume += a.dot(b.cross(c));
  }
  return volume / 6.0;
}

Points face_normals(const TriangleMesh& mesh) {
  Points normals = Points::Zero(mesh.faces.rows(), 3);
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    const Eigen::RowVector3d a = mesh.vertices.row(mesh.faces(f, 0));
    const Eigen::RowVector3d n = (mesh.vertices.row(mesh.faces(f, 1)) - a).cross(mesh.vertices.row(mesh.faces(f, 2)) - a);
    const double length = n.norm();
    // A face whose cross product is not longer than EPS keeps the zero row, which avoids dividing
    // by a vanishing length.
    if (length > EPS) normals.row(f) = n / length;
  }
  return normals;
}

Points vertex_normals(const TriangleMesh& mesh) {
  Points normals = Points::Zero(mesh.vertices.rows(), 3);
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    const Eigen::RowVector3d a = mesh.vertices.row(mesh.faces(f, 0));
    // The unnormalised cross product weights each face by twice its area.
    const Eigen::RowVector3d n = (mesh.vertices.row(mesh.faces(f, 1)) - a).cross(mesh.vertices.row(mesh.faces(f, 2)) - a);
    for (int k = 0; k < 3; ++k) normals.row(mesh.faces(f, k)) += n;
  }
  for (Eigen::Index v = 0; v < normals.rows(); ++v) {
    const double length = normals.row(v).norm();
    // A vertex without faces, or one whose contributions cancel, keeps its tiny or zero sum
    // instead of being scaled to unit length.
    if (length > EPS) normals.row(v) /= length;
  }
  return normals;
}

// Union-find over faces: those that share an undirected edge end up in one component, while faces
// that touch only at a vertex stay apart. component_count may be null when the caller needs only
// the labels.
IndexVector edge_connected_components(const Indices& faces, std::int64_t vertex_count,
                                      std::int64_t* component_count) {
  (void)vertex_count;
  const auto n = faces.rows();
  std::vector<std::int64_t> parent(static_cast<std::size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](std::int64_t x) {
    while (parent[static_cast<std::size_t>(x)] != x) {
      // Path halving: pointing each visited face at its grandparent shortens later searches.
      parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
      x = parent[static_cast<std::size_t>(x)];
    }
    return x;
  };
  // Faces sharing an edge are adjacent in the sorted slot list.
  const auto slots = sorted_edge_slots(faces);
  for (std::size_t i = 1; i < slots.size(); ++i) {
    // Comparing neighbours is enough even for an edge of three or more faces, because the links
    // chain through the whole run.
    if (slots[i].lo == slots[i - 1].lo && slots[i].hi == slots[i - 1].hi) {
      const auto ra = find(slots[i - 1].face), rb = find(slots[i].face);
      // The smaller root becomes the parent, so a root is always the lowest face of its component.
      if (ra != rb) parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
    }
  }
  IndexVector labels(n);
  std::vector<std::int64_t> label_of_root(static_cast<std::size_t>(n), -1);
  std::int64_t next_label = 0;
  for (Eigen::Index f = 0; f < n; ++f) {
    auto& label = label_of_root[static_cast<std::size_t>(find(f))];
    // Labels are handed out in order of each component's first face: components {0, 2} and {1}
    // give the labels 0, 1, 0.
    if (label < 0) label = next_label++;
    labels(f) = label;
  }
  if (component_count) *component_count = next_label;
  return labels;
}

std::vector<TriangleMesh> split_edge_connected_components(const TriangleMesh& mesh) {
  std::int64_t count = 0;
  const IndexVector labels = edge_connected_components(mesh.faces, mesh.vertex_count(), &count);
  std::vector<std::vector<Eigen::Index>> members(static_cast<std::size_t>(count));
  for (Eigen::Index f = 0; f < labels.size(); ++f) members[static_cast<std::size_t>(labels(f))].push_back(f);
  // Reused for every part without a reset: a part overwrites the entries of its own vertices
  // before its faces read them. A vertex that belongs to two parts is copied into both.
  std::vector<std::int64_t> local(static_cast<std::size_t>(mesh.vertex_count()), -1);
  std::vector<TriangleMesh> parts;
  parts.reserve(members.size());
  for (const auto& faces : members) {
    // The part's vertices in their relative order in the whole mesh.
    std::vector<std::int64_t> used;
    for (const Eigen::Index f : faces) {
      for (int c = 0; c < 3; ++c) used.push_back(mesh.faces(f, c));
    }
    std::sort(used.begin(), used.end());
    // unique drops only adjacent repeats, so the sort must come first; it also fixes the vertex
    // order of the part.
    used.erase(std::unique(used.begin(), used.end()), used.end());
    TriangleMesh part;
    part.vertices.resize(static_cast<Eigen::Index>(used.size()), 3);
    for (std::size_t k = 0; k < used.size(); ++k) {
      local[static_cast<std::size_t>(used[k])] = static_cast<std::int64_t>(k);
      part.vertices.row(static_cast<Eigen::Index>(k)) = mesh.vertices.row(used[k]);
    }
    part.faces.resize(static_cast<Eigen::Index>(faces.size()), 3);
    for (std::size_t k = 0; k < faces.size(); ++k) {
      for (int c = 0; c < 3; ++c) {
        part.faces(static_cast<Eigen::Index>(k), c) = local[static_cast<std::size_t>(mesh.faces(faces[k], c))];
      }
    }
    for (const auto& [name, values] : mesh.point_data) {
      if (values.size() != mesh.vertex_count()) continue;
      Vector kept(static_cast<Eigen::Index>(used.size()));
      for (std::size_t k = 0; k < used.size(); ++k) kept(static_cast<Eigen::Index>(k)) = values(used[k]);
      part.point_data[name] = std::move(kept);
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

TriangleMesh concatenate(const std::vector<TriangleMesh>& parts) {
  Eigen::Index nv = 0, nf = 0;
  for (const auto& p : parts) {
    nv += p.vertices.rows();
    nf += p.faces.rows();
  }
  TriangleMesh out;
  out.vertices.resize(nv, 3);
  out.faces.resize(nf, 3);
  std::map<std::string, int> have;
  for (const auto& p : parts) {
    for (const auto& [name, values] : p.point_data) {
      if (values.size() == p.vertices.rows()) ++have[name];
    }
  }
  for (const auto& [name, count] : have) {
    // An array survives only when every part has it at full length, because otherwise some rows
    // would have no value. This also ensures that the at() lookup below finds it. Even a part
    // without vertices must hold the array, or it is dropped.
    if (count == static_cast<int>(parts.size())) out.point_data[name].resize(nv);
  }
  Eigen::Index v0 = 0, f0 = 0;
  for (const auto& p : parts) {
    out.vertices.middleRows(v0, p.vertices.rows()) = p.vertices;
    // Shifts indexes past the vertices already copied: after a first part of 4 vertices, face 0,
    // 1, 2 becomes 4, 5, 6. Vertices at equal positions in different parts are not merged.
    out.faces.middleRows(f0, p.faces.rows()) = p.faces.array() + v0;
    for (auto& [name, values] : out.point_data) values.segment(v0, p.vertices.rows()) = p.point_data.at(name);
    v0 += p.vertices.rows();
    f0 += p.faces.rows();
  }
  return out;
}

// Points are row vectors multiplied from the left, so the matrix rows are the images of the axes:
// (1, 0, 0) maps to row 0. No translation is applied.
Points transform_points(const Points& points, const Eigen::Matrix3d& matrix) {
  Points out(points.rows(), 3);
  for (Eigen::Index i = 0; i < points.rows(); ++i) {
    // Written out so the order of the sums is fixed: x*M0 + y*M1 + z*M2.
    for (int c = 0; c < 3; ++c) {
      out(i, c) = points(i, 0) * matrix(0, c) + points(i, 1) * matrix(1, c) + points(i, 2) * matrix(2, c);
    }
  }
  return out;
}

Point area_weighted_centroid(const TriangleMesh& mesh) {
  Point weighted = Point::Zero();
  Point corners = Point::Zero();
  double total = 0.0;
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    const Point a = mesh.vertices.row(mesh.faces(f, 0));
    const Point b = mesh.vertices.row(mesh.faces(f, 1));
    const Point c = mesh.vertices.row(mesh.faces(f, 2));
    const double area = 0.5 * (b - a).cross(c - a).norm();
    const Point centroid = (a + b + c) / 3.0;
    weighted += area * centroid;
    // The unweighted sum is kept only for the fallback below.
    corners += centroid;
    total += area;
  }
  // When every face is flat the weights are all zero, and the plain mean of the face centroids is
  // used instead. A mesh without faces gives the origin.
  if (total > 0.0) return weighted / total;
  if (mesh.faces.rows() > 0) return corners / static_cast<double>(mesh.faces.rows());
  return Point::Zero();
}

std::vector<bool> collapsed_face_mask(const TriangleMesh& mesh, double min_width) {
  std::vector<bool> mask(static_cast<std::size_t>(mesh.faces.rows()));
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    const Point a = mesh.vertices.row(mesh.faces(f, 0));
    const Point b = mesh.vertices.row(mesh.faces(f, 1));
    const Point c = mesh.vertices.row(mesh.faces(f, 2));
    const double longest = std::max({(b - a).norm(), (c - b).norm(), (a - c).norm()});
    // The smallest enclosing rectangle of a triangle lies along its longest
    // side; its other side is the height over that side, 2 x area / longest.
    const double twice_area = (b - a).cross(c - a).norm();
    // For sides 3, 4 and 5, twice the area is 12 and the height is 12 / 5 = 2.4. Three coincident
    // corners give 0 instead of a division by zero.
    const double height = longest > 0.0 ? twice_area / longest : 0.0;
    // The negated comparison also masks a face whose height comes out as NaN.
    mask[static_cast<std::size_t>(f)] = !(height >= min_width);
  }
  return mask;
}

Indices reversed_faces(const Indices& faces) {
  Indices out = faces;
  // Exchanging two corners reverses the winding while corner 0 stays first: 0, 1, 2 becomes 0, 2,
  // 1.
  out.col(1).swap(out.col(2));
  return out;
}

double point_triangle_squared_distance(const Point& p, const Point& a, const Point& b, const Point& c) {
  // The closest point by the Voronoi regions of the triangle's corners and
  // sides (barycentric tests without dividing until the face region).
  const Point ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab.dot(ap), d2 = ac.dot(ap);
  // p projects to a or behind it along both sides that leave a, so a itself is nearest. The tests
  // for b and c below follow the same pattern.
  if (d1 <= 0.0 && d2 <= 0.0) return ap.squaredNorm();
  const Point bp = p - b;
  const double d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0.0 && d4 <= d3) return bp.squaredNorm();
  // vc, vb and va are unnormalised barycentric weights of c, b and a. One that is not positive
  // puts the projection of p on or beyond the side opposite that corner.
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    // d1 - d3 is the squared length of ab, so v is the fraction of the way from a to b: d1 = 3 and
    // d3 = -1 give 0.75. A side of zero length uses its start, a.
    const double v = d1 - d3 > 0.0 ? d1 / (d1 - d3) : 0.0;
    return (ap - v * ab).squaredNorm();
  }
  const Point cp = p - c;
  const double d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0.0 && d5 <= d6) return cp.squaredNorm();
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    const double w = d2 - d6 > 0.0 ? d2 / (d2 - d6) : 0.0;
    return (ap - w * ac).squaredNorm();
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
    // The two terms are the projections onto side bc measured from b and from c, and together they
    // make its squared length.
    const double denominator = (d4 - d3) + (d5 - d6);
    const double w = denominator > 0.0 ? (d4 - d3) / denominator : 0.0;
    return (bp - w * (c - b)).squaredNorm();
  }
  const double sum = va + vb + vc;
  // The sum equals the squared length of ab x ac, which is zero for corners on one line. The
  // negated test sends a NaN sum here as well.
  if (!(sum > 0.0)) {
    // Degenerate triangle that no region test caught: the nearest of its sides.
    const auto segment = [&](const Point& s, const Point& e) {
      const Point se = e - s;
      const double length = se.squaredNorm();
      // Clamping keeps the nearest point between the two ends, and a side of zero length is
      // treated as its start point.
      const double t = length > 0.0 ? std::clamp((p - s).dot(se) / length, 0.0, 1.0) : 0.0;
      return (p - (s + t * se)).squaredNorm();
    };
    return std::min({segment(a, b), segment(b, c), segment(c, a)});
  }
  const double v = vb / sum, w = vc / sum;
  // The projection falls inside the triangle, so the normalised weights of b and c locate it as a
  // + v * ab + w * ac.
  return (ap - v * ab - w * ac).squaredNorm();
}

EdgeUse edge_use(const Indices& faces) {
  EdgeUse use;
  use.watertight = faces.rows() > 0;
  // Answers both questions from a single sort of the edges, where is_watertight and
  // has_consistent_winding would each sort them again. The flags can only be turned off here, so
  // one bad edge settles the answer.
  for_each_edge(faces, [&](int count, int forward) {
    use.watertight = use.watertight && count == 2;
    use.consistent_winding = use.consistent_winding && !(count == 2 && forward != 1);
  });
  return use;
}

Indices consistently_wound_faces(const Indices& faces) { return _orient_indexed_faces(faces); }

}  // namespace vgr_v2
