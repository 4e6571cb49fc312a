#pragma once
// The work of the thickness jobs, shared by the workers and the engine tool:
// the surface materialised over the arrangement, the size guard, then the
// solid of the chosen method, or the safe-thickness search.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/cell/translation.hpp"
#include "vgr_app/documents/interrupted.hpp"
#include "vgr_app/solids/maximum_safe_thickness.hpp"
#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_app/solids/solid_result.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

struct NurbsSurfaceCadModel;
struct PeriodicPatchSource;

// What the NURBS method starts from: the user's current NURBS Surface when
// there is one (used as it is), else the ring data to fit one from the
// materialised surface. Both are only read.
struct NurbsSolidSource {
  std::shared_ptr<const NurbsSurfaceCadModel> surface_model;
  const PeriodicPatchSource* periodic_source = nullptr;
};

// What a solid request asks for.
struct ThicknessSettings {
  double thickness_mm = 0.0;
  std::string method{MESH_SOLIDIFICATION};
  bool inversion = false;

  bool operator==(const ThicknessSettings&) const = default;
};

// The method keys the thickness job can run, in table order.
std::vector<std::string_view> available_solid_methods();
// Whether the method can subtract its solid from the unit cell.
bool solid_method_supports_inversion(std::string_view method);

// The solid of `mesh` (one smoothed cell) copied to the fractional origins
// and cropped to the box. Progress: 2, materialisation up to 25, then the
// method's share up to 100. The record gets `mid_surface_vertices`,
// `mid_surface_triangles` and the job's own `elapsed_seconds`. An unknown
// method throws std::invalid_argument; a too large arrangement the size
// guard's message; cancellation Interrupted.
SolidResult generate_thickness_solid(const vgr_v2::TriangleMesh& mesh, const vgr_v2::Points& fractional_origins,
                                     const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                                     const FractionalBound& fractional_upper, const ThicknessSettings& settings,
                                     const vgr_v2::ProgressCallback& progress = {},
                                     const CancellationQuery& cancelled = {});
// The same over the origins and bounds of a translation state; the size
// guard runs before the origins are built.
SolidResult generate_thickness_solid(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                     const TranslationState& translation, const ThicknessSettings& settings,
                                     const vgr_v2::ProgressCallback& progress = {},
                                     const CancellationQuery& cancelled = {});
// Both forms with what the NURBS method starts from (the other methods
// ignore it). The NURBS method's result carries its CAD model; with an
// inversion the inversion's info keys win over the wall's. Without a surface
// model the surface is fitted from the materialised surface in the window.
SolidResult generate_thickness_solid(const vgr_v2::TriangleMesh& mesh, const vgr_v2::Points& fractional_origins,
                                     const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                                     const FractionalBound& fractional_upper, const ThicknessSettings& settings,
                                     const NurbsSolidSource& nurbs, const vgr_v2::ProgressCallback& progress = {},
                                     const CancellationQuery& cancelled = {});
SolidResult generate_thickness_solid(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                     const TranslationState& translation, const ThicknessSettings& settings,
                                     const NurbsSolidSource& nurbs, const vgr_v2::ProgressCallback& progress = {},
                                     const CancellationQuery& cancelled = {});

// The safe-thickness search on `mesh` materialised over the given
// arrangement. Progress: 2, 7, then the search's own values. Cancellation
// (before and after the materialisation, and inside the search) throws an
// Interrupted.
SafeThicknessResult evaluate_thickness_limit(const vgr_v2::TriangleMesh& mesh,
                                             const vgr_v2::Points& fractional_origins,
                                             const vgr_v2::CellMatrix& cell_matrix,
                                             const FractionalBound& fractional_lower,
                                             const FractionalBound& fractional_upper,
                                             const vgr_v2::ProgressCallback& progress = {},
                                             const CancellationQuery& cancelled = {});
// The same on the reference cell (one copy at the origin, bounds -0.5 to
// 0.5), where the limit depends on the cell and the surface only.
SafeThicknessResult evaluate_thickness_limit(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                             const vgr_v2::ProgressCallback& progress = {},
                                             const CancellationQuery& cancelled = {});

}  // namespace vgr_app
