#pragma once
// The indexed triangle mesh and the mesh toolkit. Constructing a mesh never
// merges, drops or reorders anything; every clean-up is an explicit function
// below, written once and reused by every layer.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vgr_v2/adjacency.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_v2 {

struct TriangleMesh {
  Points vertices;                           // N x 3 Cartesian
  Indices faces;                             // M x 3 vertex indexes
  std::map<std::string, Vector> point_data;  // name -> N values

  TriangleMesh() = default;
  TriangleMesh(Points v, Indices f) : vertices(std::move(v)), faces(std::move(f)) {}

  std::int64_t vertex_count() const { return vertices.rows(); }
  std::int64_t face_count() const { return faces.rows(); }
  bool empty() const { return faces.rows() == 0; }
};

// Unique rows in ascending lexicographic order (rows equal as numbers, so -0
// equals +0) and, per input row, the index of its unique row.
struct UniqueRows {
  Points rows;
  IndexVector inverse;
};
UniqueRows unique_rows(const Points& points);

struct UniqueIndexRows {
  Eigen::Matrix<std::int64_t, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> rows;
  IndexVector inverse;
};
// The same for integer rows of any width.
UniqueIndexRows unique_rows(const Eigen::Matrix<std::int64_t, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>& rows);

// Faces with a repeated vertex index.
std::vector<bool> degenerate_face_mask(const Indices& faces);
// Faces whose three vertices (in any order) repeat an earlier face.
std::vector<bool> duplicate_face_mask(const Indices& faces);
// Keeps the faces whose mask entry is false, in order.
Indices remove_faces(const Indices& faces, const std::vector<bool>& drop);
// Faces whose doubled area (length of the cross product of the edges from
// the first corner to the other two, in the units of `vertices`) is not above
// `doubled_area`: zero-area and nearly zero-area faces.
std::vector<bool> flat_face_mask(const Points& vertices, const Indices& faces, double doubled_area);
// The face clean-up every mesh builder shares: drops faces with a repeated
// vertex, then (with a threshold) flat faces as `flat_face_mask` judges them,
// then repeated faces, keeping the first occurrence and the order.
Indices remove_degenerate_and_duplicate_faces(const Indices& faces, const Points& vertices,
                                              std::optional<double> flat_doubled_area = std::nullopt);

// Drops vertices that no face uses; survivors keep their relative order.
// Per-vertex data of `mesh` follows its vertices.
TriangleMesh remove_unreferenced_vertices(const TriangleMesh& mesh);
void remove_unreferenced_vertices(Points& vertices, Indices& faces);

// Merges vertices whose coordinates agree after rounding to `decimals`
// (halves to even); the merged vertex keeps the position of its first
// occurrence. Faces are re-indexed, nothing is dropped.
TriangleMesh merge_vertices(const TriangleMesh& mesh, int decimals);

// True when every undirected edge used by exactly two face slots is traversed
// in opposite directions by them.
bool has_consistent_winding(const Indices& faces);
// Every edge used by exactly two face slots.
bool is_watertight(const Indices& faces);

// Total area, signed volume (divergence theorem; positive for an outward
// winding of a closed mesh).
double surface_area(const TriangleMesh& mesh);
double signed_volume(const TriangleMesh& mesh);

// Unit face normals (zero for degenerate faces) and area-weighted unit vertex
// normals.
Points face_normals(const TriangleMesh& mesh);
Points vertex_normals(const TriangleMesh& mesh);

// Component label per face, faces joined through shared edges; labels count
// from 0 in order of their lowest face.
IndexVector edge_connected_components(const Indices& faces, std::int64_t vertex_count,
                                      std::int64_t* component_count = nullptr);

// The edge-connected components as meshes of their own, in label order
// (see above); each keeps its faces in order and the vertices it uses in
// their relative order, with their per-vertex data.
std::vector<TriangleMesh> split_edge_connected_components(const TriangleMesh& mesh);

// Concatenation of meshes; per-vertex arrays are kept when every part has them.
TriangleMesh concatenate(const std::vector<TriangleMesh>& parts);

// Squared distance from `p` to the closed triangle (a, b, c); a degenerate
// triangle is measured as the segment or point it collapses to.
double point_triangle_squared_distance(const Point& p, const Point& a, const Point& b, const Point& c);

// Applies a fractional-to-Cartesian matrix (row vectors): points x M.
Points transform_points(const Points& points, const Eigen::Matrix3d& matrix);

// Area-weighted centroid of the surface: the face centroids weighted by the
// face areas. A mesh without area gives the mean of its face corners (or
// the origin without faces).
Point area_weighted_centroid(const TriangleMesh& mesh);

// Faces collapsed to a segment or a point: the shorter side of the smallest
// rectangle enclosing the triangle in its plane (the height over its longest
// side) is below `min_width`. Faces with a non-finite corner count as collapsed.
std::vector<bool> collapsed_face_mask(const TriangleMesh& mesh, double min_width);

// Every face with its winding reversed (corners 1 and 2 swapped).
Indices reversed_faces(const Indices& faces);

// `is_watertight` and `has_consistent_winding` from one pass over the edges.
struct EdgeUse {
  bool watertight = false;
  bool consistent_winding = true;
};
EdgeUse edge_use(const Indices& faces);

// Consistent winding repair: faces flipped to agree with their neighbours
// across edges used by exactly two faces; the first face of each part keeps
// its winding.
Indices consistently_wound_faces(const Indices& faces);

}  // namespace vgr_v2
