#pragma once
// Optional refinement of a smoothed periodic surface towards the minimal
// surface of its cell: damped Newton steps on the discrete area along the
// vertex normals, with the volume between the two labyrinths held fixed and
// Delaunay edge flips inside each ring patch that keep triangles well shaped,
// and sweeps within the tangent planes, on the periodic working mesh
// (optionally with a tangential relaxation).
// It never changes the surface it starts from, nor the smoothing's record or
// mesh.
#include <cstdint>

#include "vgr_v2/errors.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_v2 {

class TPS;

struct MinimalSurfaceOptions {
  // The refinement stops once an accepted iteration changes the area by less
  // than this share of it.
  double area_tolerance = 1e-7;
  // Limit per level: the steps first converge on the mesh before its last
  // uniform subdivision, then on the final mesh.
  int max_iterations = 12;
  // Share of the way to the neighbours' centroid, within the tangent plane,
  // that each step slides the masters; 0 moves along the normals only (a
  // master whose triangles are far smaller than its neighbours' always
  // slides all the way).
  double tangential_relaxation = 0.0;
  // Uniform subdivisions (four faces for one) are made first while the mesh
  // has at most half this many faces, so it ends with more than half and at
  // most twice as many (the discrete area converges with the square of the
  // edge length); 0 keeps the resolution.
  std::int64_t target_faces = 40000;
  // After the last uniform level, the faces where the flat facets miss the
  // most of the curved surface (area x the squared turn of the normals) are
  // split, towards about this many faces, and flips and steps follow; a
  // split the steps cannot settle (no step taken, area not lowered, or a
  // much larger |H| spike) is undone. 0 (or no more than the uniform levels
  // made) keeps the uniform resolution. Costs about twice the time.
  std::int64_t adaptive_faces = 0;
  // Delaunay flips of edges between two faces of the same ring patch.
  bool edge_flips = true;
  // Sweeps after each step that move the masters within their tangent
  // planes towards the layout of least area (what moving along the normals
  // cannot change: the tangential part of the area gradient, which is most
  // of the |H| the measure reads at the tiny triangles of small rings).
  bool tangential_sweeps = true;
  // Volume the refinement moves behind the faces (the side their normals
  // point away from), in the cell's Cartesian units; 0 keeps the input's
  // volume between the two labyrinths. A sampled surface of a balanced
  // minimal surface is often a few percent of the cell off balance, and the
  // area at a fixed volume away from the balanced one lies below the minimal
  // surface's.
  double volume_change = 0.0;
  // The volume is left free instead (`volume_change` is then unused): once
  // the steps settle, parallel shifts move the surface to the volume where
  // its mean curvature integrates to zero, which is where a minimal surface
  // sits whether or not its labyrinths are congruent, and the steps then
  // hold it. Only surfaces of negative Euler characteristic (all triply
  // periodic minimal surfaces) are balanced so.
  bool free_volume = false;

  bool operator==(const MinimalSurfaceOptions&) const = default;
};

// Largest `target_faces` accepted (the smoothing's own working-mesh limit).
inline constexpr std::int64_t _MAX_WORKING_FACES_FOR_MINIMAL = 400000;

inline constexpr const char* MINIMAL_SURFACE_METHOD = "volume_constrained_normal_newton";

struct MinimalSurfaceResult {
  PeriodicMesh periodic;  // the refined working mesh, with the input's patch labels
  TriangleMesh mesh;      // cut to the centred cell, with its `absolute_mean_curvature`
  // Keys in order: method, iterations, subdivisions, edge_flips, area_before,
  // area_after, mean_absolute_curvature_before/after, max_absolute_curvature_before/after,
  // volume_difference, euler_characteristic_before/after, working_faces,
  // working_periodic_vertices, output_vertices, output_faces,
  // unmatched_periodic_edges, elapsed_seconds, stop_reason ("area_converged",
  // "iteration_limit", "step_not_improving", "no_faces").
  Record record;
};

// Refines `periodic` (which is not changed). `progress` receives 0..100;
// `cancelled` is asked before every iteration and ends the refinement with
// Interrupted. Invalid options are std::invalid_argument.
MinimalSurfaceResult refine_minimal_surface(const PeriodicMesh& periodic, const MinimalSurfaceOptions& options = {},
                                            const ProgressCallback& progress = {},
                                            const CancellationQuery& cancelled = {});
// The smoothed surface's working mesh refined; std::invalid_argument when the
// surface has not been smoothed.
MinimalSurfaceResult refine_minimal_surface(const TPS& surface, const MinimalSurfaceOptions& options = {},
                                            const ProgressCallback& progress = {},
                                            const CancellationQuery& cancelled = {});

// Total Cartesian area of the faces at their stored images.
double periodic_area(const PeriodicMesh& periodic);
// V - E + F of the periodic mesh (periodic edges and masters).
std::int64_t periodic_euler_characteristic(const PeriodicMesh& periodic);

}  // namespace vgr_v2
