#pragma once
// The mid-surface that Mesh Inversion thickens for its Boolean: the periodic
// surface materialised over the crop box grown by a margin on every side.
// Where the surface meets a crop plane at a grazing angle, the in-plane
// border offsets turn sharply between neighbouring vertices and the wall
// overlaps itself right at the plane; an exact Boolean refuses such an
// operand where it meets the box. Grown by the margin, the border and its
// overlaps lie outside the box, and inside it the wall is the same offset
// of the same surface.
#include <optional>
#include <utility>
#include <vector>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// The periodic surface a mid-surface was materialised from: the mesh of one
// cell and the fractional origins of its copies (all in one lattice coset).
// Only read; empty pointers mean the caller does not have it.
struct PeriodicSurfaceSource {
  const vgr_v2::TriangleMesh* cell_mesh = nullptr;
  const vgr_v2::Points* fractional_origins = nullptr;

  bool available() const {
    return cell_mesh != nullptr && fractional_origins != nullptr && cell_mesh->face_count() > 0 &&
           fractional_origins->rows() > 0;
  }
};

// The grown mid-surface, consistently wound, the unit offset directions of
// its vertices, and the grown fractional box that crops it.
//
// The directions are the periodic vertex normals of the cell mesh (those
// the mid-surface in the box has), except around faces whose offsets fold:
// there they come from a smooth field (`_smooth_vertex_normals`). Ring
// normals jump between neighbouring vertices, which turns over the offsets
// of the sliver triangles that the cut of the cell leaves along its faces
// (the seams of the grown surface, where a box of one cell has its faces);
// a field that changes by about the curvature times the distance keeps
// every offset triangle the right way round while the half thickness stays
// below the radius of curvature.
struct InversionSurface {
  vgr_v2::TriangleMesh mesh;
  vgr_v2::Points normals;
  FractionalBound lower{}, upper{};
};

// The margin (mm, perpendicular to each crop plane) is the thickness, the
// cell mesh's longest edge and the averaging radius (two median edges):
// what lies beyond it (the wall reaching in from outside the box within
// half the thickness, the in-plane border offsets, the clipped triangles
// along the grown border and the directions averaged over their cut-off
// neighbourhoods) stays outside the box.
// Empty when the copies of the cell mesh do not join into one surface near
// the box (more than 1 % of the cell mesh's border left open there): the
// mesh is not periodic.
std::optional<InversionSurface> _inversion_surface(const PeriodicSurfaceSource& source, double thickness_mm,
                                                   const vgr_v2::CellMatrix& cell_matrix,
                                                   const FractionalBound& fractional_lower,
                                                   const FractionalBound& fractional_upper);

// Replaces `normals` by `smooth` on the vertices of faces whose offset by
// +-half_thickness along `normals` folds (turns over or nearly collapses)
// and on their neighbours, round by round until no face folds or nothing
// is left to replace.
void _unfold_normals(const vgr_v2::TriangleMesh& mesh, vgr_v2::Points& normals, const vgr_v2::Points& smooth,
                     double half_thickness);

// Per vertex, the unit average of the face vectors (twice the area times
// the normal) whose centroids lie within `radius`, weighted by
// (1 - (d / radius)^2)^2 and taken only from faces turned the same way as
// the vertex's ring; the ring's own normal where that sum vanishes.
vgr_v2::Points _smooth_vertex_normals(const vgr_v2::TriangleMesh& mesh, double radius);

// The edge lengths of the faces (each edge once per face), ascending.
std::vector<double> _sorted_edge_lengths(const vgr_v2::TriangleMesh& mesh);

// Fractional origins of the copies of a mesh with fractional bounds
// [source_lower, source_upper] that reach into the box [lower, upper]: the
// lattice through `origin`, in lexicographic order.
vgr_v2::Points _covering_origins(const Eigen::RowVector3d& source_lower, const Eigen::RowVector3d& source_upper,
                                 const Eigen::RowVector3d& origin, const FractionalBound& lower,
                                 const FractionalBound& upper);

// The fractional window grown by `margin_mm` on every side, perpendicular to
// each pair of its planes: (lower, upper).
std::pair<FractionalBound, FractionalBound> _grown_window(const vgr_v2::CellMatrix& cell_matrix,
                                                          const FractionalBound& fractional_lower,
                                                          const FractionalBound& fractional_upper,
                                                          double margin_mm);

// `cell_mesh` materialised over the fractional window from its copies on the
// lattice through the fractional `origin` that reach into the window.
vgr_v2::TriangleMesh _materialize_lattice_copies(const vgr_v2::TriangleMesh& cell_mesh,
                                                 const Eigen::RowVector3d& origin,
                                                 const vgr_v2::CellMatrix& cell_matrix,
                                                 const FractionalBound& fractional_lower,
                                                 const FractionalBound& fractional_upper);

}  // namespace vgr_app
