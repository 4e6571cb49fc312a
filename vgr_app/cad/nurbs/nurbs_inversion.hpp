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

// The wall model's complement in the fractional window of the cell: the
// combined display mesh, the inverted model (parts in component order, one
// display mesh each) and the info record. Progress 0..100; cancellation
// between steps throws Interrupted.
NurbsSolidResult generate_nurbs_inversion(const std::shared_ptr<const NurbsCadModel>& cad_model,
                                          double thickness_mm, const vgr_v2::CellMatrix& cell_matrix,
                                          const FractionalBound& fractional_lower,
                                          const FractionalBound& fractional_upper,
                                          const vgr_v2::ProgressCallback& progress_callback = {},
                                          const vgr_v2::CancellationQuery& cancelled = {});

// A one-solid model of part `component_index` of an inversion model (its
// own face counts, boundaries and display mesh); throws std::out_of_range
// "NURBS component index is out of range." outside the parts.
std::shared_ptr<const NurbsCadModel> nurbs_component_model(const NurbsCadModel& cad_model, int component_index);

}  // namespace vgr_app
