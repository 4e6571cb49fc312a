#include "vgr_app/solids/mesh_solidification.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/solids/mesh_difference_cgal.hpp"
#include "vgr_app/solids/offset_intersection_cgal.hpp"
#include "vgr_app/solids/print_metrics.hpp"
#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {

namespace {

using vgr_v2::EPS;
using vgr_v2::Indices;
using vgr_v2::Points;
using vgr_v2::Record;
using vgr_v2::TriangleMesh;

// A triangle narrower than this (mm) counts as collapsed.
constexpr double DEGENERATE_WIDTH = 1e-8;
// Boundary vertices: a fractional coordinate this close to a crop plane.
constexpr double BOUNDARY_TOLERANCE = 2e-7;
// Compared with the length of a unit normal after its projection into the crop planes, so it has
// no unit of length. Below it the projection gives no usable direction.
constexpr double TANGENT_MINIMUM = 1e-12;
// Solid vertices this close (fractional, relative to max(1, |bound|)) to a
// crop plane are put on it exactly before the inversion Boolean.
constexpr double BOX_SNAP_TOLERANCE = 1e-9;

// The tolerance itself still counts as near; a NaN value is near nothing, because the comparison
// is then false.
bool near(double value, double bound, double tolerance) { return std::abs(value - bound) <= tolerance; }

// A finite, invertible cell matrix and finite bounds; everything below
// assumes them (NaN coordinates would break the orderings used).
void _check_arrangement(const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& lower,
                        const FractionalBound& upper) {
  // The determinant is tested on its own as well, since it can overflow to infinity although every
  // entry of the matrix is finite.
  const double determinant = cell_matrix.determinant();
  if (!cell_matrix.allFinite() || !std::isfinite(determinant) || determinant == 0.0) {
    throw std::invalid_argument("The cell matrix must be finite and invertible.");
  }
  // Equal bounds are refused too: the box would be flat and its volume zero.
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(lower[k]) || !std::isfinite(upper[k]) || !(lower[k] < upper[k])) {
      throw std::invalid_argument("The fractional crop box must have finite bounds, each lower below its upper.");
    }
  }
}

// The solid's validity as the Part states it; returns the degenerate count.
struct ClosedCheck {
  // Stays 0 when the count is not requested, so the validity test then rests on edges, winding and
  // volume.
  std::int64_t degenerate = 0;
  bool valid = false;
};

// Tests the collapsed triangles (on request), the edges and the enclosed volume. It does not
// notice a mesh that passes through itself; callers have to exclude that by other means.
ClosedCheck _check_closed(const TriangleMesh& mesh, bool count_degenerate) {
  ClosedCheck check;
  if (count_degenerate) {
    const auto mask = vgr_v2::collapsed_face_mask(mesh, DEGENERATE_WIDTH);
    check.degenerate = std::count(mask.begin(), mask.end(), true);
  }
  const double volume = vgr_v2::signed_volume(mesh);
  const vgr_v2::EdgeUse edges = vgr_v2::edge_use(mesh.faces);
  // The sign of the volume does not matter here, but a volume of practically zero fails: a solid
  // folded flat can have perfect edges and still enclose nothing.
  check.valid = check.degenerate == 0 && edges.watertight && edges.consistent_winding && std::isfinite(volume) &&
                std::abs(volume) > EPS;
  return check;
}

// Reverses all faces together, so the mesh must already be consistently wound; otherwise the sign
// of the volume says nothing about single faces. A volume of zero or NaN leaves the mesh as it is.
void _orient_outward(TriangleMesh& mesh) {
  if (vgr_v2::signed_volume(mesh) < 0.0) mesh.faces = vgr_v2::reversed_faces(mesh.faces);
}

// The fractional crop box as a closed, outward-wound parallelepiped: corner
// p of the unit cube [-0.5, 0.5]^3 at p x (upper - lower) + (lower + upper) / 2.
TriangleMesh _unit_box(const FractionalBound& lower, const FractionalBound& upper) {
  Points corners(8, 3);
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) {
      // Bit 2 - k of the corner number selects the side on axis k. Corner 5 (binary 101) is upper
      // in x, lower in y and upper in z; with bounds 0 and 1 the next line gives it (1, 0, 1).
      const double p = ((i >> (2 - k)) & 1) ? 0.5 : -0.5;
      corners(i, k) = p * (upper[k] - lower[k]) + (lower[k] + upper[k]) / 2.0;
    }
  }
  Indices faces(12, 3);
  // Corner index bits: x = 4, y = 2, z = 1; outward for a right-handed frame.
  faces << 0, 1, 3, 0, 3, 2,  // x = lower
      4, 6, 7, 4, 7, 5,       // x = upper
      0, 4, 5, 0, 5, 1,       // y = lower
      2, 3, 7, 2, 7, 6,       // y = upper
      0, 2, 6, 0, 6, 4,       // z = lower
      1, 5, 7, 1, 7, 3;       // z = upper
  return TriangleMesh(std::move(corners), std::move(faces));
}

// Box minus solid. The difference is taken in fractional coordinates, where
// the crop planes are the axis planes of the bounds: the solid's border,
// which lies on them up to rounding, is put on them exactly, so the wall
// and the box faces are exactly coplanar and leave no sliver between them.
TriangleMesh _invert_in_box(const TriangleMesh& solid, const vgr_v2::CellMatrix& cell_matrix,
                            const FractionalBound& lower, const FractionalBound& upper) {
  // Run on both operands before the difference, so that a broken operand is reported by its name
  // rather than by a failure inside the engine.
  auto check_closed = [](const TriangleMesh& mesh, const char* name) {
    if (!vgr_v2::is_watertight(mesh.faces) || !vgr_v2::has_consistent_winding(mesh.faces)) {
      throw std::runtime_error(std::string(name) + " is not a closed, consistently wound mesh.");
    }
  };
  TriangleMesh fractional_solid(vgr_v2::transform_points(solid.vertices, cell_matrix.inverse()), solid.faces);
  for (Eigen::Index v = 0; v < fractional_solid.vertices.rows(); ++v) {
    for (int k = 0; k < 3; ++k) {
      double& value = fractional_solid.vertices(v, k);
      // The tolerance grows with the bound: 1e-9 at a bound of 0.5, 3e-9 at a bound of 3. Vertices
      // further away keep their coordinates and count as inside or outside the plane.
      for (const double bound : {lower[k], upper[k]}) {
        if (near(value, bound, BOX_SNAP_TOLERANCE * std::max(1.0, std::abs(bound)))) value = bound;
      }
    }
  }
  TriangleMesh fractional_box = _unit_box(lower, upper);
  // The box corners are the bounds themselves in fractional coordinates.
  for (int i = 0; i < 8; ++i) {
    // Overwrites the corners from _unit_box, whose centre-and-half-width formula can miss a bound
    // by a rounding error. Box and snapped solid must hold the very same doubles, or their planes
    // would no longer coincide.
    for (int k = 0; k < 3; ++k) fractional_box.vertices(i, k) = ((i >> (2 - k)) & 1) ? upper[k] : lower[k];
  }
  // A cell matrix with negative determinant mirrors the mesh, so a solid that is outward wound in
  // millimetres arrives here inward wound. The difference needs outward operands.
  _orient_outward(fractional_solid);
  _orient_outward(fractional_box);
  check_closed(fractional_box, "The unit-cell box");
  check_closed(fractional_solid, "The thickened surface");
  TriangleMesh fractional_result = _exact_mesh_difference(fractional_box, fractional_solid);
  // Mapping back with such a mirroring matrix turns the winding over once more; the caller orients
  // the result again.
  return TriangleMesh(vgr_v2::transform_points(fractional_result.vertices, cell_matrix),
                      std::move(fractional_result.faces));
}

// The faces of one component with its vertices compacted, in face order.
TriangleMesh _component_mesh(const TriangleMesh& mesh, const std::vector<Eigen::Index>& face_rows,
                             std::vector<std::int64_t>& remap) {
  // Original vertex numbers in the order in which the faces first mention them; the position in
  // this list is the provisional number of the vertex.
  std::vector<std::int64_t> kept;
  Indices faces(static_cast<Eigen::Index>(face_rows.size()), 3);
  for (std::size_t i = 0; i < face_rows.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      const std::int64_t v = mesh.faces(face_rows[i], c);
      // `remap` must hold -1 for every vertex on entry. A negative slot means that this component
      // has not met the vertex yet.
      auto& slot = remap[static_cast<std::size_t>(v)];
      if (slot < 0) {
        slot = static_cast<std::int64_t>(kept.size());
        kept.push_back(v);
      }
      faces(static_cast<Eigen::Index>(i), c) = slot;
    }
  }
  // Survivors keep their relative order, as after dropping unreferenced
  // vertices from the whole mesh.
  std::vector<std::int64_t> order(kept.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
    return kept[static_cast<std::size_t>(a)] < kept[static_cast<std::size_t>(b)];
  });
  // Translates provisional numbers into final rows. With kept = {7, 2, 5} the sorted order is {1,
  // 2, 0} and rank becomes {2, 0, 1}: vertex 7, met first, ends in row 2.
  std::vector<std::int64_t> rank(kept.size());
  Points vertices(static_cast<Eigen::Index>(kept.size()), 3);
  for (std::size_t r = 0; r < order.size(); ++r) {
    rank[static_cast<std::size_t>(order[r])] = static_cast<std::int64_t>(r);
    vertices.row(static_cast<Eigen::Index>(r)) = mesh.vertices.row(kept[static_cast<std::size_t>(order[r])]);
  }
  for (Eigen::Index i = 0; i < faces.size(); ++i) faces.data()[i] = rank[static_cast<std::size_t>(faces.data()[i])];
  // Restores the -1 entries for the next component. Resetting just the used slots keeps the cost
  // proportional to the component instead of the whole mesh.
  for (const std::int64_t v : kept) remap[static_cast<std::size_t>(v)] = -1;
  return TriangleMesh(std::move(vertices), std::move(faces));
}

// `index` is the position in the list from split_solid_components, so 0 is the component with the
// largest volume. The metrics refer to the volume of the whole crop box, not to that of the
// component.
Record _component_record(std::size_t index, const TriangleMesh& component, double window_volume) {
  Record record;
  const double volume = std::abs(vgr_v2::signed_volume(component));
  const double area = vgr_v2::surface_area(component);
  record["index"] = index;
  record["volume_mm3"] = volume;
  record["area_mm2"] = area;
  record["vertex_count"] = component.vertex_count();
  record["triangle_count"] = component.face_count();
  append_print_metrics(record, volume, area, window_volume);
  return record;
}


// The outer layer (first half of `layers`), the inner layer with reversed
// faces and the wall strips: boundary edge a -> b gives (b, a, a') and
// (b, a', b'), so every edge is traversed once in each direction. Unused
// vertices dropped, faces turned outward.
TriangleMesh _join_layers(const Indices& surface_faces, Points layers, const DirectedEdges& boundary) {
  // `layers` must hold the outer copies in its first n rows and the inner ones, in the same vertex
  // order, in the last n; adding n to an index then leads to the opposite side of the wall.
  const Eigen::Index n = layers.rows() / 2;
  const Eigen::Index m = surface_faces.rows();
  const Eigen::Index k = boundary.rows();
  Indices faces(2 * m + 2 * k, 3);
  faces.topRows(m) = surface_faces;
  // Reversed, so that the inner layer faces away from the wall material just as the outer one does
  // on its side.
  faces.middleRows(m, m) = vgr_v2::reversed_faces(surface_faces).array() + n;
  for (Eigen::Index e = 0; e < k; ++e) {
    const std::int64_t a = boundary(e, 0), b = boundary(e, 1);
    // With n = 4 the border edge 1 -> 2 gives (2, 1, 5) and (2, 5, 6). The outer face runs 1 -> 2
    // and the strip 2 -> 1; the reversed inner face runs 6 -> 5 and the strip 5 -> 6. A surface
    // without border has no strips, and its layers stay two separate shells.
    faces.row(2 * m + 2 * e) << b, a, a + n;
    faces.row(2 * m + 2 * e + 1) << b, a + n, b + n;
  }
  TriangleMesh solid(std::move(layers), std::move(faces));
  vgr_v2::remove_unreferenced_vertices(solid.vertices, solid.faces);
  _orient_outward(solid);
  return solid;
}

}  // namespace

vgr_v2::Points _periodic_class_keys(const Points& fractional) {
  Points keys(fractional.rows(), 3);
  for (Eigen::Index v = 0; v < fractional.rows(); ++v) {
    for (int k = 0; k < 3; ++k) {
      double canonical = vgr_v2::floor_mod1(fractional(v, k) + 0.5) - 0.5;
      if (std::abs(canonical - 0.5) <= 1e-9 + 1e-5 * 0.5) canonical = -0.5;
      keys(v, k) = vgr_v2::round_decimals(canonical, 8);
    }
  }
  return keys;
}

vgr_v2::Points _periodic_vertex_normals(const TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix) {
  const Eigen::Index n = mesh.vertex_count();
  // Unnormalised face vectors: each face counts with twice its area.
  Points sums = Points::Zero(n, 3);
  for (Eigen::Index f = 0; f < mesh.face_count(); ++f) {
    const Eigen::RowVector3d a = mesh.vertices.row(mesh.faces(f, 0));
    const Eigen::RowVector3d face_vector =
        (mesh.vertices.row(mesh.faces(f, 1)) - a).cross(mesh.vertices.row(mesh.faces(f, 2)) - a);
    for (int c = 0; c < 3; ++c) sums.row(mesh.faces(f, c)) += face_vector;
  }
  const Points keys = _periodic_class_keys(vgr_v2::transform_points(mesh.vertices, cell_matrix.inverse()));
  if (!keys.allFinite()) throw std::runtime_error("Could not calculate periodic vertex normals.");
  const vgr_v2::UniqueRows classes = vgr_v2::unique_rows(keys);
  Points class_sums = Points::Zero(classes.rows.rows(), 3);
  for (Eigen::Index v = 0; v < n; ++v) class_sums.row(classes.inverse(v)) += sums.row(v);
  Points normals(n, 3);
  for (Eigen::Index v = 0; v < n; ++v) {
    const Eigen::RowVector3d sum = class_sums.row(classes.inverse(v));
    const double length = sum.norm();
    if (!(length > EPS) || !std::isfinite(length)) {
      throw std::runtime_error("Could not calculate periodic vertex normals.");
    }
    normals.row(v) = sum / length;
  }
  return normals;
}

// Gives the offset of the outer layer for each vertex; the inner layer uses its negative. Inner
// vertices follow their normal. Vertices on crop planes move within these planes where possible,
// so both copies stay on the plane and the wall strips between them lie flat in it.
vgr_v2::Points _boundary_tangent_offsets(const Points& vertices, const Points& normals, double half_thickness,
                                         const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& lower,
                                         const FractionalBound& upper) {
  const Eigen::Matrix3d inverse = cell_matrix.inverse();
  const Points fractional = vgr_v2::transform_points(vertices, inverse);
  // The gradient of fractional coordinate k is column k of the inverse.
  std::array<Eigen::Vector3d, 3> plane_normals;
  // In a skewed cell the crop planes are not perpendicular to the cell vectors, so their normals
  // have to come from the inverse matrix.
  for (int k = 0; k < 3; ++k) plane_normals[static_cast<std::size_t>(k)] = inverse.col(k).normalized();

  Points offsets = normals * half_thickness;
  for (Eigen::Index v = 0; v < vertices.rows(); ++v) {
    bool boundary = false;
    for (int k = 0; k < 3; ++k) {
      // The strict test decides whether the vertex belongs to the border at all; the wider one
      // below then collects its planes. As the wider one includes the strict one, a border vertex
      // has at least one plane.
      boundary = boundary || near(fractional(v, k), lower[k], BOUNDARY_TOLERANCE) ||
                 near(fractional(v, k), upper[k], BOUNDARY_TOLERANCE);
    }
    if (!boundary) continue;
    // Room for three columns without heap allocation. That is enough, because the lower and the
    // upper plane of an axis share one test and add one column at most.
    Eigen::Matrix<double, 3, Eigen::Dynamic, 0, 3, 3> planes(3, 0);
    for (int k = 0; k < 3; ++k) {
      if (near(fractional(v, k), lower[k], BOUNDARY_TOLERANCE + 1e-5 * std::abs(lower[k])) ||
          near(fractional(v, k), upper[k], BOUNDARY_TOLERANCE + 1e-5 * std::abs(upper[k]))) {
        planes.conservativeResize(3, planes.cols() + 1);
        planes.col(planes.cols() - 1) = plane_normals[static_cast<std::size_t>(k)];
      }
    }
    const Eigen::Vector3d normal = normals.row(v).transpose();
    // The normal without its components across the constraint planes.
    const Eigen::MatrixXd gram = planes.transpose() * planes;
    // The Gram matrix holds the cosines between the plane normals and is the identity only if
    // these are perpendicular. Its inverse corrects for skewed planes; subtracting the plain
    // projections one by one would leave a component across them.
    const Eigen::MatrixXd gram_inverse = gram.completeOrthogonalDecomposition().pseudoInverse();
    // For the plane normal (0, 0, 1) and the vertex normal (0.6, 0, 0.8) this gives (0.6, 0, 0).
    Eigen::Vector3d tangent = normal - planes * (gram_inverse * (planes.transpose() * normal));
    if (!(tangent.norm() > TANGENT_MINIMUM)) {
      // The normal is across the planes: the least constrained direction.
      const Eigen::JacobiSVD<Eigen::MatrixXd> svd(planes.transpose(), Eigen::ComputeFullV);
      // Singular values are sorted in descending order, so the last column of V belongs to the
      // smallest one. With one or two planes it lies in all of them. The full V is needed because
      // the thin one has no third column then.
      tangent = svd.matrixV().col(2);
      // The sign of a singular vector is arbitrary; the outer layer has to stay on the side of the
      // normal.
      if (tangent.dot(normal) < 0.0) tangent = -tangent;
    }
    const double length = tangent.norm();
    if (!(length > TANGENT_MINIMUM)) {
      throw std::runtime_error("A cropped boundary vertex has no valid offset direction.");
    }
    // The direction is stretched back to the full half thickness: (0.6, 0, 0) with half thickness
    // 0.5 gives (0.5, 0, 0). The wall therefore has its nominal thickness when measured within the
    // crop plane.
    offsets.row(v) = tangent.transpose() * (half_thickness / length);
  }
  return offsets;
}

// Finds the edges used by a single face by sorting all edges without regard to direction and
// looking at runs of equal keys. The faces (0, 1, 2) and (0, 2, 3) share edge 0-2, which leaves 0
// -> 1, 1 -> 2, 2 -> 3 and 3 -> 0. The direction is that of the face, on which the winding of the
// wall strips depends.
DirectedEdges _directed_boundary_edges(const Indices& faces) {
  const Eigen::Index m = faces.rows();
  // Directed edge j: slot j / m of face j % m, so the order is all (f0, f1),
  // then all (f1, f2), then all (f2, f0).
  auto edge = [&](Eigen::Index j) {
    const Eigen::Index f = j % m;
    const int s = static_cast<int>(j / m);
    return std::pair<std::int64_t, std::int64_t>{faces(f, s), faces(f, (s + 1) % 3)};
  };
  std::vector<std::tuple<std::int64_t, std::int64_t, Eigen::Index>> keys(static_cast<std::size_t>(3 * m));
  for (Eigen::Index j = 0; j < 3 * m; ++j) {
    const auto [a, b] = edge(j);
    // The smaller vertex comes first, so both directions of an edge get the same key; j leads back
    // to the directed edge.
    keys[static_cast<std::size_t>(j)] = {std::min(a, b), std::max(a, b), j};
  }
  std::sort(keys.begin(), keys.end());
  std::vector<bool> single(static_cast<std::size_t>(3 * m), false);
  std::int64_t boundary_count = 0;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t end = i + 1;
    while (end < keys.size() && std::get<0>(keys[end]) == std::get<0>(keys[i]) &&
           std::get<1>(keys[end]) == std::get<1>(keys[i])) {
      ++end;
    }
    // With three or more faces at an edge there is no unique other side, and the offset layers
    // could not be joined into a closed manifold.
    if (end - i > 2) throw std::runtime_error("The cropped surface contains non-manifold edges.");
    if (end - i == 1) {
      single[static_cast<std::size_t>(std::get<2>(keys[i]))] = true;
      ++boundary_count;
    }
    i = end;
  }
  DirectedEdges edges(boundary_count, 2);
  Eigen::Index row = 0;
  // A second pass in the order of j instead of the sorted order, so the rows follow the face order
  // of the input.
  for (Eigen::Index j = 0; j < 3 * m; ++j) {
    if (!single[static_cast<std::size_t>(j)]) continue;
    const auto [a, b] = edge(j);
    edges.row(row++) << a, b;
  }
  return edges;
}

// Separates the mesh into parts connected through edges; parts that touch in a single vertex are
// separate. The largest volume comes first, and equal volumes are ordered by the centroid, so the
// order does not depend on how the parts were labelled.
std::vector<TriangleMesh> split_solid_components(const TriangleMesh& mesh) {
  std::int64_t count = 0;
  const vgr_v2::IndexVector labels = vgr_v2::edge_connected_components(mesh.faces, mesh.vertex_count(), &count);
  std::vector<std::vector<Eigen::Index>> rows(static_cast<std::size_t>(count));
  for (Eigen::Index f = 0; f < labels.size(); ++f) rows[static_cast<std::size_t>(labels(f))].push_back(f);

  struct Component {
    TriangleMesh mesh;
    std::array<double, 4> key;  // -volume, centroid x, y, z at 12 decimals
  };
  std::vector<Component> components;
  // One scratch table for all components; _component_mesh leaves it filled with -1 again after
  // each call.
  std::vector<std::int64_t> remap(static_cast<std::size_t>(mesh.vertex_count()), -1);
  for (const auto& face_rows : rows) {
    TriangleMesh component = _component_mesh(mesh, face_rows, remap);
    // Parts that are not closed are left out, so the result can be shorter than `count`.
    if (!vgr_v2::is_watertight(component.faces)) continue;
    const vgr_v2::Point centroid = vgr_v2::area_weighted_centroid(component);
    // The volume is negated so that ascending order puts the largest first. Rounding keeps tiny
    // numerical differences from deciding between parts of equal size.
    const std::array<double, 4> key{-vgr_v2::round_decimals(std::abs(vgr_v2::signed_volume(component)), 12),
                                    vgr_v2::round_decimals(centroid[0], 12), vgr_v2::round_decimals(centroid[1], 12),
                                    vgr_v2::round_decimals(centroid[2], 12)};
    components.push_back({std::move(component), key});
  }
  std::stable_sort(components.begin(), components.end(),
                   [](const Component& a, const Component& b) { return a.key < b.key; });
  std::vector<TriangleMesh> out;
  out.reserve(components.size());
  for (auto& component : components) out.push_back(std::move(component.mesh));
  return out;
}

namespace {

// The wall that the inversion subtracts without the periodic surface (see
// _grown_wall): the solid with equal offsets for
// the vertices of each cluster joined by edges shorter than the thickness
// and 0.3 median edge lengths (the offset of its member on the most crop
// planes, else its mean offset direction). The sliver triangles that the
// clipping leaves along the crop planes then move rigidly instead of
// flipping over their neighbours, which makes the solid overlap itself
// there, and an exact Boolean refuses a self-overlapping operand. The
// difference from the solid shows in `volume_error_percent`.
TriangleMesh _unfolded_solid(const TriangleMesh& surface, const Points& offsets, double thickness,
                             const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& lower,
                             const FractionalBound& upper) {
  const Eigen::Index n = surface.vertex_count();
  const std::vector<double> lengths = _sorted_edge_lengths(surface);
  const double epsilon = std::min(thickness, 0.3 * lengths[lengths.size() / 2]);
  std::vector<std::int64_t> parent(static_cast<std::size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](std::int64_t x) {
    while (parent[static_cast<std::size_t>(x)] != x) x = parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
    return x;
  };
  for (Eigen::Index f = 0; f < surface.face_count(); ++f) {
    for (int c = 0; c < 3; ++c) {
      const auto a = surface.faces(f, c), b = surface.faces(f, (c + 1) % 3);
      if ((surface.vertices.row(a) - surface.vertices.row(b)).norm() < epsilon) {
        const auto ra = find(a), rb = find(b);
        if (ra != rb) parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
      }
    }
  }
  const Points fractional = vgr_v2::transform_points(surface.vertices, cell_matrix.inverse());
  auto planes = [&](Eigen::Index v) {
    int count = 0;
    for (int k = 0; k < 3; ++k) {
      count += near(fractional(v, k), lower[k], BOUNDARY_TOLERANCE + 1e-5 * std::abs(lower[k])) ||
               near(fractional(v, k), upper[k], BOUNDARY_TOLERANCE + 1e-5 * std::abs(upper[k]));
    }
    return count;
  };
  std::vector<int> best(static_cast<std::size_t>(n), -1);
  std::vector<Eigen::Index> chosen(static_cast<std::size_t>(n), -1);
  Points sums = Points::Zero(n, 3);
  for (Eigen::Index v = 0; v < n; ++v) {
    const auto root = static_cast<std::size_t>(find(v));
    sums.row(static_cast<Eigen::Index>(root)) += offsets.row(v);
    const int p = planes(v);
    if (p > 0 && p > best[root]) {
      best[root] = p;
      chosen[root] = v;
    }
  }
  Points unfolded = offsets;
  for (Eigen::Index v = 0; v < n; ++v) {
    const auto root = static_cast<std::size_t>(find(v));
    if (chosen[root] >= 0) {
      unfolded.row(v) = offsets.row(chosen[root]);
    } else if (sums.row(static_cast<Eigen::Index>(root)).norm() > 0.0) {
      unfolded.row(v) = sums.row(static_cast<Eigen::Index>(root)).normalized() * (thickness / 2.0);
    }
  }
  Points layers(2 * n, 3);
  layers << surface.vertices + unfolded, surface.vertices - unfolded;
  return _join_layers(surface.faces, std::move(layers), _directed_boundary_edges(surface.faces));
}

// The wall that the inversion subtracts when the periodic surface is known:
// the offsets of the surface grown beyond the box, joined along the grown
// border. No layer test: the wall in the box was tested as the solid.
TriangleMesh _grown_wall(const InversionSurface& grown, double thickness, const vgr_v2::CellMatrix& cell_matrix) {
  const Points offsets = _boundary_tangent_offsets(grown.mesh.vertices, grown.normals, thickness / 2.0, cell_matrix,
                                                   grown.lower, grown.upper);
  const Eigen::Index n = grown.mesh.vertex_count();
  Points layers(2 * n, 3);
  layers.topRows(n) = grown.mesh.vertices + offsets;
  layers.bottomRows(n) = grown.mesh.vertices - offsets;
  return _join_layers(grown.mesh.faces, std::move(layers), _directed_boundary_edges(grown.mesh.faces));
}

}  // namespace

namespace {

// The solid without its record: every step and failure of the construction
// up to its validation. Progress values are unscaled (55, 75).
struct ClosedSolid {
  TriangleMesh surface;  // the oriented copy of the mid-surface
  Points offsets;        // of its outer layer
  TriangleMesh solid;
  // 0 for a surface without border, whose solid consists of two shells.
  Eigen::Index boundary_edge_count = 0;
};

ClosedSolid _closed_solid(const TriangleMesh& mid_surface, double thickness_mm, const vgr_v2::CellMatrix& cell_matrix,
                          const FractionalBound& fractional_lower, const FractionalBound& fractional_upper,
                          const std::function<void(double)>& report) {
  const double thickness = thickness_mm;
  // The explicit finite test is needed for NaN, which would pass the comparison with zero.
  if (!std::isfinite(thickness) || thickness <= 0.0) {
    throw std::invalid_argument("Thickness must be a positive finite value.");
  }
  _check_arrangement(cell_matrix, fractional_lower, fractional_upper);

  // A copy without the vertices no face uses: they take no part in the
  // solid (which drops them anyway) and have no normal of their own.
  for (Eigen::Index i = 0; i < mid_surface.faces.size(); ++i) {
    // Must come before the removal of unused vertices and everything after it, because these steps
    // use the indices to address rows.
    const std::int64_t index = mid_surface.faces.data()[i];
    if (index < 0 || index >= mid_surface.vertex_count()) {
      throw std::invalid_argument("The current surface refers to vertices it does not have.");
    }
  }
  TriangleMesh surface = vgr_v2::remove_unreferenced_vertices(TriangleMesh(mid_surface.vertices, mid_surface.faces));
  // A surface that is already consistent keeps its winding, and with it the choice of the outer
  // side.
  if (!vgr_v2::has_consistent_winding(surface.faces)) surface.faces = vgr_v2::consistently_wound_faces(surface.faces);
  if (surface.empty()) throw std::invalid_argument("The current surface does not contain any triangles.");
  // Tested again, because some surfaces, such as a Möbius strip, have no consistent winding. Their
  // normals would cancel or change sides.
  if (!vgr_v2::has_consistent_winding(surface.faces)) {
    throw std::runtime_error("The current surface has inconsistent triangle winding.");
  }

  const Points normals = _periodic_vertex_normals(surface, cell_matrix);
  const Points offsets = _boundary_tangent_offsets(surface.vertices, normals, thickness / 2.0, cell_matrix,
                                                   fractional_lower, fractional_upper);
  const Eigen::Index n = surface.vertex_count();
  Points layers(2 * n, 3);
  layers.topRows(n) = surface.vertices + offsets;
  layers.bottomRows(n) = surface.vertices - offsets;
  report(55);

  // Has to be tested separately: layers that pass through each other still have perfect edges and
  // a volume, so the closed check below would accept them.
  if (_layers_intersect(layers.topRows(n), layers.bottomRows(n), surface.faces)) {
    throw std::invalid_argument("The inner and outer offsets intersect. Reduce the thickness or use Faceted Solid.");
  }
  report(75);

  const DirectedEdges boundary = _directed_boundary_edges(surface.faces);
  const Eigen::Index k = boundary.rows();
  TriangleMesh solid = _join_layers(surface.faces, layers, boundary);

  // Offsetting can squeeze triangles together where the surface curves strongly, so collapsed ones
  // are counted here.
  const ClosedCheck check = _check_closed(solid, true);
  if (!check.valid) {
    // The count can be 0 in this message, if the edges, the winding or the volume caused the
    // failure.
    throw std::runtime_error("Mesh Solidification did not produce a valid closed mesh (" +
                             std::to_string(check.degenerate) + " degenerate triangles). Use Faceted Solid.");
  }
  return {std::move(surface), offsets, std::move(solid), k};
}

}  // namespace

void _check_mesh_solidification(const TriangleMesh& mid_surface, double thickness_mm,
                                const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                                const FractionalBound& fractional_upper) {
  // The solid is discarded; returning without an exception is the answer. The progress callback
  // does nothing.
  _closed_solid(mid_surface, thickness_mm, cell_matrix, fractional_lower, fractional_upper, [](double) {});
}

SolidResult generate_mesh_solidification(const TriangleMesh& mid_surface, double thickness_mm,
                                         const vgr_v2::CellMatrix& cell_matrix,
                                         const FractionalBound& fractional_lower,
                                         const FractionalBound& fractional_upper,
                                         const vgr_v2::ProgressCallback& progress_callback, bool inversion,
                                         const PeriodicSurfaceSource& periodic_source) {
  const auto start = std::chrono::steady_clock::now();
  const double progress_scale = inversion ? 0.7 : 1.0;
  auto report = [&](double value) {
    if (progress_callback) progress_callback(static_cast<int>(vgr_v2::round_to_int64(value * progress_scale)));
  };
  ClosedSolid built =
      _closed_solid(mid_surface, thickness_mm, cell_matrix, fractional_lower, fractional_upper, report);
  const double thickness = thickness_mm;
  TriangleMesh& solid = built.solid;
  const Eigen::Index k = built.boundary_edge_count;
  std::int64_t component_count = 0;
  vgr_v2::edge_connected_components(solid.faces, solid.vertex_count(), &component_count);
  const double volume = std::abs(vgr_v2::signed_volume(solid));
  const double window_volume = window_volume_mm3(cell_matrix, fractional_lower, fractional_upper);

  if (!inversion) {
    report(100);
    Record info;
    info["method_key"] = MESH_SOLIDIFICATION;
    info["method"] = "direct periodic normal offset";
    info["thickness_mm"] = thickness;
    info["vertex_count"] = solid.vertex_count();
    info["triangle_count"] = solid.face_count();
    info["boundary_edge_count"] = k;
    info["offset_intersection_count"] = 0;
    info["volume_mm3"] = volume;
    info["component_count"] = component_count;
    info["watertight"] = true;
    info["manifold"] = true;
    info["winding_consistent"] = true;
    info["inversion"] = false;
    info["elapsed_seconds"] = seconds_since(start);
    append_print_metrics(info, volume, vgr_v2::surface_area(solid), window_volume);
    return {std::move(solid), std::move(info), {}};
  }

  const TriangleMesh unit_box = _unit_box(fractional_lower, fractional_upper);
  TriangleMesh box(vgr_v2::transform_points(unit_box.vertices, cell_matrix), unit_box.faces);
  _orient_outward(box);
  const double box_volume = std::abs(vgr_v2::signed_volume(box));
  const double expected_volume = box_volume - volume;
  if (expected_volume <= EPS) {
    throw std::invalid_argument(
        "The thickened surface occupies the complete translated unit-cell volume, so its inversion is empty. "
        "Reduce the thickness.");
  }

  TriangleMesh result;
  try {
    std::optional<InversionSurface> grown;
    if (periodic_source.available()) {
      grown = _inversion_surface(periodic_source, thickness, cell_matrix, fractional_lower, fractional_upper);
    }
    const TriangleMesh wall =
        grown ? _grown_wall(*grown, thickness, cell_matrix)
              : _unfolded_solid(built.surface, built.offsets, thickness, cell_matrix, fractional_lower,
                                fractional_upper);
    result = _invert_in_box(wall, cell_matrix, fractional_lower, fractional_upper);
  } catch (...) {
    std::throw_with_nested(std::runtime_error("Mesh Inversion requires the " + std::string(MESH_BOOLEAN_ENGINE) +
                                              " Boolean engine and could not subtract the thickened surface from "
                                              "the unit cell."));
  }
  if (result.empty()) throw std::runtime_error("Mesh Inversion produced an empty result.");
  vgr_v2::remove_unreferenced_vertices(result.vertices, result.faces);
  _orient_outward(result);
  if (!_check_closed(result, false).valid) {
    throw std::runtime_error("Mesh Inversion did not produce a valid closed Boolean result.");
  }
  const std::vector<TriangleMesh> components = split_solid_components(result);
  const double result_volume = std::abs(vgr_v2::signed_volume(result));
  Record parts = Record::array();
  for (std::size_t i = 0; i < components.size(); ++i) {
    parts.push_back(_component_record(i, components[i], window_volume));
  }

  if (progress_callback) progress_callback(100);
  Record info;
  info["method_key"] = MESH_SOLIDIFICATION;
  info["method"] = "exact unit-cell Boolean inversion of direct normal offset";
  info["thickness_mm"] = thickness;
  info["inversion"] = true;
  info["boolean_engine"] = MESH_BOOLEAN_ENGINE;
  info["boundary_edge_count"] = k;
  info["offset_intersection_count"] = 0;
  info["source_wall_volume_mm3"] = volume;
  info["unit_cell_volume_mm3"] = box_volume;
  info["expected_volume_mm3"] = expected_volume;
  info["volume_error_percent"] = 100.0 * std::abs(result_volume - expected_volume) / expected_volume;
  info["vertex_count"] = result.vertex_count();
  info["triangle_count"] = result.face_count();
  info["volume_mm3"] = result_volume;
  const double result_area = vgr_v2::surface_area(result);
  info["area_mm2"] = result_area;
  info["component_count"] = static_cast<std::int64_t>(components.size());
  info["components"] = std::move(parts);
  info["watertight"] = true;
  info["manifold"] = true;
  info["winding_consistent"] = true;
  info["elapsed_seconds"] = seconds_since(start);
  append_print_metrics(info, result_volume, result_area, window_volume);
  return {std::move(result), std::move(info), {}};
}

}  // namespace vgr_app
