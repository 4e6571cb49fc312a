/*
 * Crops periodic copies of a triangle mesh to a box given in fractional coordinates, where each
 * box side is a plane of constant axis coordinate. Both cropping functions take the vertices
 * through the inverse cell matrix, clip one axis after another and return to Cartesian space with
 * the cell matrix. The preview moves the box into the source mesh's frame, so copies with the same
 * local bounds share one cut mesh and differ only in their origins. The materialised mesh moves
 * each copy into the box's frame instead, then joins the pieces and welds them. No state is kept
 * between calls.
 */
#include "vgr_app/cell/geometry.hpp"

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <cmath>
#include <map>
#include <stdexcept>

#include "vgr_v2/cell_cut.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {

namespace {

using vgr_v2::Indices;
using vgr_v2::Points;
using vgr_v2::TriangleMesh;
using vgr_v2::Vector;

// Slack in fractional units, used to decide whether a copy lies outside the box and whether a
// bound is far enough inside the mesh to need a cut.
constexpr double PREVIEW_TOLERANCE = 2e-8;
// Shared by the grouping keys and both kinds of vertex merging. It counts decimals of fractional
// numbers in the keys and in the merge with values, but of Cartesian lengths in the other merges.
constexpr int KEY_DECIMALS = 9;
// Clipped preview variants with values drop faces whose doubled Cartesian
// area is not above this (a fixed eps, unlike the cut's size-scaled one).
constexpr double PREVIEW_FLAT_FACE_DOUBLED_AREA = vgr_v2::EPS;
// The point-data name under which a variant's values follow its vertices.
constexpr const char* VALUES = "values";

// The part of the source mesh that a copy keeps, in the source's own fractional frame: the output
// box minus the copy's origin, intersected with the extent of the mesh.
struct Bounds {
  FractionalBound lower;
  FractionalBound upper;
};

// A fractional mesh with one value per vertex.
struct ValuedMesh {
  Points vertices;
  Indices faces;
  Vector values;
};

// The engine's plane clipping, carrying one value per vertex. The clipping
// decides on the axis coordinate alone, so clipping a second point set whose
// axis column is the same and whose next column holds the values yields the
// same faces and new vertices in the same order, with each value
// interpolated at the same edge parameter as the position.
ValuedMesh _clip_with_values(const ValuedMesh& mesh, int axis, double boundary, bool keep_greater) {
  vgr_v2::IndexedMesh clipped = vgr_v2::clip_indexed_mesh_axis(mesh.vertices, mesh.faces, axis, boundary,
                                                                 keep_greater);
  Points carrier = Points::Zero(mesh.vertices.rows(), 3);
  // Any column other than the clipped one can hold the values; for axis 2 this picks column 0. The
  // remaining column stays zero.
  const int value_column = (axis + 1) % 3;
  carrier.col(axis) = mesh.vertices.col(axis);
  carrier.col(value_column) = mesh.values;
  // Faces, axis, boundary and side must be the same as in the first call, or the values would no
  // longer line up with the clipped vertices.
  vgr_v2::IndexedMesh carried = vgr_v2::clip_indexed_mesh_axis(carrier, mesh.faces, axis, boundary, keep_greater);
  return {std::move(clipped.vertices), std::move(clipped.faces), carried.vertices.col(value_column)};
}

// A clipped variant with values: vertices equal to 9 decimals merged (their
// values averaged, positions of the first occurrence), then repeated-vertex, zero-area and repeated faces dropped.
std::optional<PeriodicPreviewGroup> _valued_group_mesh(const ValuedMesh& clipped,
                                                       const vgr_v2::CellMatrix& cell_matrix) {
  // The rounded coordinates serve only to find equal vertices; the positions used further down are
  // the unrounded ones.
  Points keys(clipped.vertices.rows(), 3);
  for (Eigen::Index v = 0; v < keys.rows(); ++v) {
    for (int c = 0; c < 3; ++c) keys(v, c) = vgr_v2::round_decimals(clipped.vertices(v, c), KEY_DECIMALS);
  }
  const vgr_v2::UniqueRows unique = vgr_v2::unique_rows(keys);
  const Eigen::Index merged_count = unique.rows.rows();
  Vector sums = Vector::Zero(merged_count);
  Vector counts = Vector::Zero(merged_count);
  // Sum and count per merged vertex give the mean: two coincident vertices with values 2 and 4 end
  // up with 3. Each merged vertex comes from at least one input vertex, so no count is zero.
  for (Eigen::Index v = 0; v < keys.rows(); ++v) {
    sums(unique.inverse(v)) += clipped.values(v);
    counts(unique.inverse(v)) += 1.0;
  }
  const Vector merged_values = sums.cwiseQuotient(counts);
  // A merged vertex stands where its first occurrence stood.
  Points positions(merged_count, 3);
  std::vector<bool> placed(static_cast<std::size_t>(merged_count), false);
  for (Eigen::Index v = 0; v < keys.rows(); ++v) {
    const auto u = static_cast<std::size_t>(unique.inverse(v));
    if (placed[u]) continue;
    placed[u] = true;
    positions.row(unique.inverse(v)) = clipped.vertices.row(v);
  }
  const Points cartesian = vgr_v2::transform_points(positions, cell_matrix);

  // The faces must point at the merged vertices before the cleaning below, because a triangle
  // whose corners were merged shows up only then as one with a repeated index.
  Indices faces(clipped.faces.rows(), 3);
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    for (int c = 0; c < 3; ++c) faces(f, c) = unique.inverse(clipped.faces(f, c));
  }
  faces = vgr_v2::remove_degenerate_and_duplicate_faces(faces, cartesian, PREVIEW_FLAT_FACE_DOUBLED_AREA);
  // An empty result tells the caller to leave the whole group out, origins included.
  if (faces.rows() == 0) return std::nullopt;

  TriangleMesh compact(cartesian, std::move(faces));
  compact.point_data[VALUES] = merged_values;
  // This step renumbers vertices, so the values have to be attached to the mesh before it and
  // taken off after it to stay one per remaining vertex.
  compact = vgr_v2::remove_unreferenced_vertices(compact);
  PeriodicPreviewGroup group;
  group.values = std::move(compact.point_data[VALUES]);
  compact.point_data.clear();
  group.mesh = std::make_shared<const TriangleMesh>(std::move(compact));
  group.clipped = true;
  return group;
}

// A clipped variant without values, merged and cleaned in Cartesian space.
std::optional<PeriodicPreviewGroup> _plain_group_mesh(const vgr_v2::IndexedMesh& clipped,
                                                      const vgr_v2::CellMatrix& cell_matrix) {
  // With no values to average, the generic vertex merge is enough. It runs after the transform, so
  // here closeness is judged on Cartesian coordinates.
  TriangleMesh mesh(vgr_v2::transform_points(clipped.vertices, cell_matrix), clipped.faces);
  mesh = vgr_v2::merge_vertices(mesh, KEY_DECIMALS);
  mesh.faces = vgr_v2::remove_degenerate_and_duplicate_faces(mesh.faces, mesh.vertices);
  if (mesh.faces.rows() == 0) return std::nullopt;
  mesh = vgr_v2::remove_unreferenced_vertices(mesh);
  PeriodicPreviewGroup group;
  group.mesh = std::make_shared<const TriangleMesh>(std::move(mesh));
  group.clipped = true;
  return group;
}

}  // namespace

// Undone by mesh_from_fractional with the same cell matrix; passing a different matrix there
// deforms the mesh into that cell. The matrix must be invertible, as Eigen's inverse() does not
// report a singular one.
Points fractional_vertices(const TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix) {
  return vgr_v2::transform_points(mesh.vertices, cell_matrix.inverse());
}

TriangleMesh mesh_from_fractional(const Points& fractional, const Indices& faces,
                                  const vgr_v2::CellMatrix& cell_matrix) {
  return TriangleMesh(vgr_v2::transform_points(fractional, cell_matrix), faces);
}

std::vector<PeriodicPreviewGroup> periodic_preview_groups(const std::shared_ptr<const TriangleMesh>& mesh,
                                                          const Points& cartesian_origins,
                                                          const vgr_v2::CellMatrix& cell_matrix,
                                                          const FractionalBound& fractional_lower,
                                                          const FractionalBound& fractional_upper,
                                                          const Vector* vertex_values) {
  if (!mesh) throw std::invalid_argument("The periodic preview needs a mesh.");
  if (vertex_values != nullptr && vertex_values->size() != mesh->vertex_count()) {
    throw std::invalid_argument("Vertex scalar count does not match the preview mesh.");
  }
  const double t = PREVIEW_TOLERANCE;
  const vgr_v2::CellMatrix inverse = cell_matrix.inverse();
  const Points fractional = vgr_v2::transform_points(mesh->vertices, inverse);
  const Points origins = vgr_v2::transform_points(cartesian_origins, inverse);
  std::vector<PeriodicPreviewGroup> result;
  // This has to come before the extents below, since minCoeff and maxCoeff need at least one row.
  if (mesh->face_count() == 0 || fractional.rows() == 0) {
    throw std::invalid_argument("The periodic preview crop does not contain any triangles.");
  }
  const Eigen::RowVector3d source_lower = fractional.colwise().minCoeff();
  const Eigen::RowVector3d source_upper = fractional.colwise().maxCoeff();

  // Group the copies by their local bounds in the source frame.
  std::vector<Bounds> group_bounds;
  std::vector<std::vector<Eigen::Index>> members;
  // Maps rounded bounds to an index that is valid in both group_bounds and members, so the two
  // vectors must grow together.
  std::map<std::array<double, 6>, std::size_t> keys;
  for (Eigen::Index i = 0; i < origins.rows(); ++i) {
    Bounds local;
    bool outside = false;
    for (int c = 0; c < 3; ++c) {
      // For a mesh spanning -0.5 to 0.5 and a box from -0.5 to 1.5, a copy at origin 0 keeps -0.5
      // to 0.5 and needs no cut. A copy at 1.25 sees the box as -1.75 to 0.25 and keeps -0.5 to
      // 0.25, so it is cut at 0.25.
      double lower = std::max(source_lower(c), fractional_lower[static_cast<std::size_t>(c)] - origins(i, c));
      double upper = std::min(source_upper(c), fractional_upper[static_cast<std::size_t>(c)] - origins(i, c));
      // A copy that touches the box within the tolerance is still kept here; if clipping leaves it
      // no faces, its group is dropped later.
      if (lower > upper + t) {
        outside = true;
        break;
      }
      // Bounds that differ from the mesh's extent only by rounding become exactly that extent.
      // Otherwise copies lying wholly inside could get different keys and fall into separate
      // groups.
      if (std::fabs(lower - source_lower(c)) <= t + 1e-5 * std::fabs(source_lower(c))) lower = source_lower(c);
      if (std::fabs(upper - source_upper(c)) <= t + 1e-5 * std::fabs(source_upper(c))) upper = source_upper(c);
      local.lower[static_cast<std::size_t>(c)] = lower;
      local.upper[static_cast<std::size_t>(c)] = upper;
    }
    if (outside) continue;
    std::array<double, 6> key{};
    for (std::size_t c = 0; c < 3; ++c) {
      key[c] = vgr_v2::round_decimals(local.lower[c], KEY_DECIMALS);
      key[c + 3] = vgr_v2::round_decimals(local.upper[c], KEY_DECIMALS);
    }
    // When the key is already known, emplace changes nothing and returns the existing entry. A new
    // entry takes the current size as its index, which is the slot filled just below.
    const auto [it, inserted] = keys.emplace(key, group_bounds.size());
    if (inserted) {
      group_bounds.push_back(local);
      members.emplace_back();
    }
    members[it->second].push_back(i);
  }

  for (std::size_t g = 0; g < group_bounds.size(); ++g) {
    const Bounds& bounds = group_bounds[g];
    // Each group starts again from the whole mesh, so no cut made for one group carries over to
    // the next. Only one of plain and valued is used, depending on whether values were given.
    vgr_v2::IndexedMesh plain{fractional, mesh->faces};
    ValuedMesh valued;
    if (vertex_values != nullptr) valued = {fractional, mesh->faces, *vertex_values};
    bool clipped = false;
    auto face_count = [&] { return vertex_values != nullptr ? valued.faces.rows() : plain.faces.rows(); };
    auto clip = [&](int axis, double boundary, bool keep_greater) {
      clipped = true;
      if (vertex_values != nullptr) {
        valued = _clip_with_values(valued, axis, boundary, keep_greater);
      } else {
        plain = vgr_v2::clip_indexed_mesh_axis(plain.vertices, plain.faces, axis, boundary, keep_greater);
      }
    };
    for (int c = 0; c < 3 && face_count() > 0; ++c) {
      const std::size_t axis = static_cast<std::size_t>(c);
      // Only bounds lying inside the mesh by more than the tolerance are cut. If none does,
      // clipped stays false and the input mesh is shared as it is.
      if (bounds.lower[axis] > source_lower(c) + t) clip(c, bounds.lower[axis], true);
      if (face_count() > 0 && bounds.upper[axis] < source_upper(c) - t) clip(c, bounds.upper[axis], false);
    }
    if (face_count() == 0) continue;

    std::optional<PeriodicPreviewGroup> group;
    if (!clipped) {
      // An uncut group points at the caller's mesh without copying, merging or cleaning it, so the
      // given values still match its vertices one to one.
      group = PeriodicPreviewGroup{mesh, {}, std::nullopt, false};
      if (vertex_values != nullptr) group->values = *vertex_values;
    } else if (vertex_values != nullptr) {
      group = _valued_group_mesh(valued, cell_matrix);
    } else {
      group = _plain_group_mesh(plain, cell_matrix);
    }
    if (!group) continue;
    group->origins.resize(static_cast<Eigen::Index>(members[g].size()), 3);
    for (std::size_t k = 0; k < members[g].size(); ++k) {
      // The caller's own rows are used rather than the fractional origins turned back, which would
      // add rounding.
      group->origins.row(static_cast<Eigen::Index>(k)) = cartesian_origins.row(members[g][k]);
    }
    result.push_back(std::move(*group));
  }
  // Reached when there are no origins, when all copies lie outside the box, or when no variant
  // keeps a face.
  if (result.empty()) throw std::invalid_argument("The periodic preview crop does not contain any triangles.");
  return result;
}

TriangleMesh materialize_periodic_mesh(const TriangleMesh& mesh, const Points& fractional_origins,
                                       const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                                       const FractionalBound& fractional_upper,
                                       const FractionCallback& progress_callback) {
  const Points fractional = vgr_v2::transform_points(mesh.vertices, cell_matrix.inverse());
  const Eigen::Index n = fractional_origins.rows();
  std::vector<TriangleMesh> pieces;
  for (Eigen::Index i = 0; i < n; ++i) {
    // The copy is shifted before clipping, so the box bounds apply unchanged. Unlike in the
    // preview, both sides of an axis are clipped without first testing whether the copy crosses
    // them.
    vgr_v2::IndexedMesh piece{fractional.rowwise() + fractional_origins.row(i), mesh.faces};
    for (int c = 0; c < 3 && piece.faces.rows() > 0; ++c) {
      const std::size_t axis = static_cast<std::size_t>(c);
      piece = vgr_v2::clip_indexed_mesh_axis(piece.vertices, piece.faces, c, fractional_lower[axis], true);
      if (piece.faces.rows() == 0) break;
      piece = vgr_v2::clip_indexed_mesh_axis(piece.vertices, piece.faces, c, fractional_upper[axis], false);
    }
    if (piece.faces.rows() > 0) {
      piece = vgr_v2::clean_fractional_mesh(piece.vertices, piece.faces, cell_matrix);
      // Cleaning can remove the last faces of a thin sliver, hence the second test.
      if (piece.faces.rows() > 0) {
        pieces.emplace_back(vgr_v2::transform_points(piece.vertices, cell_matrix), std::move(piece.faces));
      }
    }
    // Copies that contribute nothing count too: four copies report 0.25, 0.5, 0.75 and 1. The
    // final 1 comes before the welding, and without copies there is no call.
    if (progress_callback) progress_callback(static_cast<double>(i + 1) / static_cast<double>(std::max<Eigen::Index>(1, n)));
  }
  if (pieces.empty()) throw std::invalid_argument("The current periodic crop does not contain any triangles.");
  // Identical seam points of neighbouring copies become one vertex.
  TriangleMesh merged = vgr_v2::merge_vertices(vgr_v2::concatenate(pieces), KEY_DECIMALS);
  return vgr_v2::remove_unreferenced_vertices(merged);
}

}  // namespace vgr_app
