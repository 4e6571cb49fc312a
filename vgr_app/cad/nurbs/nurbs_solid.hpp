#pragma once
// The NURBS solid: the open NURBS Surface thickened into closed CAD solids by
// symmetric OpenCASCADE offsets, whose free boundary loops are paired and
// closed by lofted walls, sewn with a fixed ladder of recovery steps. There is
// no mesh fallback.
//
// The header names the CAD models by declaration only, so that the thickness
// job, which compiles without OpenCASCADE's headers, can call the entry point.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vgr_app/cad/nurbs/nurbs_recovery_steps.hpp"
#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/errors.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

struct NurbsSurfaceCadModel;
struct NurbsCadModel;
struct PeriodicPatchSource;

// A NURBS solid or inversion: its display mesh, the CAD model and the info
// record.
struct NurbsSolidResult {
  vgr_v2::TriangleMesh mesh;
  std::shared_ptr<const NurbsCadModel> model;
  vgr_v2::Record info;
  NurbsRecoverySteps recovery;
  // The exact area of the solids' faces, for the figures per window volume.
  double area_mm2 = 0.0;
};

// The prefix of every failure of the offset solid as the user sees it.
inline constexpr const char* NURBS_OFFSET_FAILURE_PREFIX =
    "Direct NURBS Surface offset failed. Reduce the wall thickness. No mesh-based fallback was generated. "
    "OpenCascade: ";

// The NURBS solid of wall thickness `thickness_mm`. `surface_model` is the
// user's current NURBS Surface; without it the surface is fitted first from
// `mid_surface` (Cartesian, clipped to the window) with the ring data, cell
// and window (progress 0..35). Failures after the fit carry the prefix above
// and keep their kind (std::invalid_argument or std::runtime_error); a bad
// thickness fails before any fit. Cancellation between steps throws
// Interrupted. Progress 0..100.
NurbsSolidResult generate_nurbs_surface_solid(const vgr_v2::TriangleMesh& mid_surface, double thickness_mm,
                                              const PeriodicPatchSource* periodic_source,
                                              const vgr_v2::CellMatrix& cell_matrix,
                                              const std::optional<FractionalBound>& fractional_lower,
                                              const std::optional<FractionalBound>& fractional_upper,
                                              const vgr_v2::ProgressCallback& progress_callback = {},
                                              const std::shared_ptr<const NurbsSurfaceCadModel>& surface_model = {},
                                              const vgr_v2::CancellationQuery& cancelled = {});

// The offset solid of a given NURBS Surface, with unprefixed messages.
NurbsSolidResult _direct_nurbs_surface_offset_solid(const std::shared_ptr<const NurbsSurfaceCadModel>& surface_model,
                                                    double thickness_mm,
                                                    const vgr_v2::ProgressCallback& progress_callback = {},
                                                    const vgr_v2::CancellationQuery& cancelled = {});

// Pairs inner and outer free boundary loops (distinct vertex positions and
// lengths) by a minimum-total-cost assignment: inner loop i goes with outer
// loop result[i]. The cost is a two-way whole-loop distance plus a length
// term, because several periodic surfaces have concentric free loops with
// practically equal centroids; pairing those by centroid joins loops of
// different radii into large fan-shaped walls. Unequal counts throw the
// unmatched-loops message.
std::vector<int> _paired_boundary_loops(const std::vector<Eigen::MatrixX3d>& inner_vertices,
                                        const std::vector<double>& inner_lengths,
                                        const std::vector<Eigen::MatrixX3d>& outer_vertices,
                                        const std::vector<double>& outer_lengths, double thickness_mm,
                                        double diagonal_mm);

}  // namespace vgr_app
