#pragma once
// The NURBS inversion: the window's parallelepiped minus the NURBS solid by
// an exact OpenCASCADE Boolean cut, its solids filtered by the volume
// balance (a cut at the periodic window faces can return the wall itself as
// one more valid solid), sorted and described part by part. The header names
// the CAD models by declaration only (the thickness job includes it).
#include <memory>

#include "vgr_app/cad/nurbs/nurbs_solid.hpp"
#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// The cut can subtract, in place of the wall model's own solids, the wall of
// the same periodic NURBS Surface fitted over the window grown by a margin:
// the cutting surface.
//
// The wall's boundary walls are lofts between the two offsets' free loops;
// the offsets follow the surface normal, so the lofts stand in and out of
// the window planes by up to half the thickness, and where two window planes
// meet, the lofts of both pass through the mid-surface's corner point and
// leave a wedge-shaped notch along the window edge. Through those notches the
// window minus the wall joins labyrinths the wall separates. The wall of the
// cutting surface crosses every window plane at its full thickness, so the
// cut leaves planar faces there that tile. (Copies of the wall's own surface
// in the neighbouring windows do not do: their patches meet at seams kinked
// by up to 10 degrees right on the window planes, where the simple offsets'
// wide edge tolerances make the cut keep wall material near the planes.)

// The wall model's complement in the fractional window of the cell: the
// combined display mesh, the inverted model (parts in component order, one
// display mesh each) and the info record. With a cutting surface the window
// is cut by its wall, offset as the wall model was (the wall model's own
// solids when that wall cannot be built); the record still balances against
// the wall model. Progress 0..100; cancellation between steps throws
// Interrupted.
NurbsSolidResult generate_nurbs_inversion(const std::shared_ptr<const NurbsCadModel>& cad_model,
                                          double thickness_mm, const vgr_v2::CellMatrix& cell_matrix,
                                          const FractionalBound& fractional_lower,
                                          const FractionalBound& fractional_upper,
                                          const vgr_v2::ProgressCallback& progress_callback = {},
                                          const vgr_v2::CancellationQuery& cancelled = {},
                                          const std::shared_ptr<const NurbsSurfaceCadModel>& cutting_surface = {});

// A one-solid model of part `component_index` of an inversion model (its
// own face counts, boundaries and display mesh); throws std::out_of_range
// "NURBS component index is out of range." outside the parts.
std::shared_ptr<const NurbsCadModel> nurbs_component_model(const NurbsCadModel& cad_model, int component_index);

}  // namespace vgr_app
