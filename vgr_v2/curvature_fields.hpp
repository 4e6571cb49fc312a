#pragma once
// Absolute mean curvature |H| as summary figures and as per-vertex fields on
// any mesh lying in the periodic space of a cell.
#include <utility>

#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_v2 {

class TPS;

// (mean |H|, RMS curvature) of a Cartesian mesh read as a periodic surface.
std::pair<double, double> curvature_metrics(const TriangleMesh& mesh, const CellMatrix& cell_matrix);
double mean_absolute_curvature(const TriangleMesh& mesh, const CellMatrix& cell_matrix);

// One |H| per vertex: the stored `absolute_mean_curvature` attribute when it
// has one value per vertex, else measured with the mesh read periodically.
Vector absolute_mean_curvature_field(const TriangleMesh& mesh, const CellMatrix& cell_matrix);

// One |H| per vertex of `output_mesh`, measured on the surface's own periodic
// data (the smoothed working mesh when requested and present, else its rings,
// else the output mesh itself) under `cell_matrix`.
Vector surface_absolute_mean_curvature_field(const TPS& surface, const TriangleMesh& output_mesh,
                                             const CellMatrix& cell_matrix, bool smoothed = false);

// Per-master values onto the vertices of a mesh in the same periodic space:
// inverse-square-distance mean of the nearest (at most 4) masters, chosen by
// periodic fractional distance and weighted by Cartesian distance.
Vector _map_periodic_field_to_mesh(const PeriodicMesh& periodic, const Vector& master_values,
                                   const TriangleMesh& mesh);

}  // namespace vgr_v2
