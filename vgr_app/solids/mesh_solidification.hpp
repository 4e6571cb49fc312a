#pragma once
// Mesh Solidification: the cropped mid-surface offset by half the thickness
// to each side along periodic vertex normals, the two layers joined by wall
// strips along the open border; optionally the unit-cell box minus that wall
// (Mesh Inversion) by an exact Boolean difference.
//
// Failures: std::invalid_argument for bad input, crossing offsets and an
// empty inversion; std::runtime_error for constructions that do not validate.
// The safe-thickness search relies on exactly these two kinds.
#include <string_view>
#include <vector>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/solids/inversion_surface.hpp"
#include "vgr_app/solids/solid_result.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// N x 2 directed vertex pairs.
using DirectedEdges = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 2, Eigen::RowMajor>;

// The solid of `mid_surface` (cropped to the fractional box), and its record.
// Progress reports 55, 75, 100 (38, 52, 100 with inversion). The input is
// never changed. An inversion given the periodic surface that `mid_surface`
// was materialised from subtracts a wall of that surface grown beyond the
// box (inversion_surface.hpp); without it, the wall of `mid_surface` with
// the vertices of short-edged clusters moved rigidly. The record describes
// the wall of `mid_surface` either way.
SolidResult generate_mesh_solidification(const vgr_v2::TriangleMesh& mid_surface, double thickness_mm,
                                         const vgr_v2::CellMatrix& cell_matrix,
                                         const FractionalBound& fractional_lower,
                                         const FractionalBound& fractional_upper,
                                         const vgr_v2::ProgressCallback& progress_callback = {},
                                         bool inversion = false, const PeriodicSurfaceSource& periodic_source = {});

// Throws exactly what generate_mesh_solidification without inversion throws,
// and builds no record: the validity probe of the safe-thickness search.
void _check_mesh_solidification(const vgr_v2::TriangleMesh& mid_surface, double thickness_mm,
                                const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                                const FractionalBound& fractional_upper);

// The watertight edge-connected components, largest volume first; ties by
// the area-weighted centroid's x, y, z (compared at 12 decimals).
std::vector<vgr_v2::TriangleMesh> split_solid_components(const vgr_v2::TriangleMesh& mesh);

// Per fractional point, the key of its periodic class: the coordinates
// wrapped to [-0.5, 0.5) (+0.5 itself to -0.5), rounded to 8 decimals.
vgr_v2::Points _periodic_class_keys(const vgr_v2::Points& fractional);

// Unit area-weighted normals, equal for all periodic images of a vertex.
vgr_v2::Points _periodic_vertex_normals(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix);

// Per vertex, the offset of the outer layer: the normal times the half
// thickness, except on the crop planes, where it is the normal's part within
// the plane(s), scaled to the half thickness, so the border stays on them.
vgr_v2::Points _boundary_tangent_offsets(const vgr_v2::Points& vertices, const vgr_v2::Points& normals,
                                         double half_thickness, const vgr_v2::CellMatrix& cell_matrix,
                                         const FractionalBound& fractional_lower,
                                         const FractionalBound& fractional_upper);

// The edges used by one face, in the direction that face traverses them:
// first every face's (f0, f1), then every (f1, f2), then every (f2, f0).
// An edge used by more than two faces throws std::runtime_error.
DirectedEdges _directed_boundary_edges(const vgr_v2::Indices& faces);

}  // namespace vgr_app
