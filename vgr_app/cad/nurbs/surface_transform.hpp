#pragma once
// Re-placing a canonical NURBS Surface: copies of its patches at cell origins,
// trimmed exactly to the output window with a Boolean common against the
// window's parallelepiped, and a re-fit of its stored fractional midsurface
// when the cell itself changed (shapes are only ever translated, never
// sheared or scaled).
#include <TopoDS_Shape.hxx>
#include <TopoDS_Solid.hxx>

#include "vgr_app/cad/nurbs/nurbs_surface.hpp"

namespace vgr_app {

// The canonical model's copies at the fractional origins (k x 3) of the
// target cell, cut to the window. `source_cell_matrix` is the cell the
// canonical model was fitted in; a different target cell re-fits the model
// first, and the result's `canonical_model` is then the re-fitted one.
// Progress 0..100.
NurbsSurfaceResult transform_nurbs_surface(const NurbsSurfaceCadModelPtr& canonical_model,
                                           const vgr_v2::CellMatrix& source_cell_matrix,
                                           const vgr_v2::CellMatrix& target_cell_matrix,
                                           const vgr_v2::Points& fractional_origins,
                                           const FractionalBound& fractional_lower,
                                           const FractionalBound& fractional_upper,
                                           const vgr_v2::ProgressCallback& progress_callback = {});

// A translated copy of the shape; the linear part must be the identity.
TopoDS_Shape _affine_shape(const TopoDS_Shape& shape, const Eigen::Matrix3d& linear_matrix,
                           const Eigen::Vector3d& translation);

struct CellSolid {
  TopoDS_Solid solid;
  double tolerance = 0.0;
};

// The planar parallelepiped of the fractional window in the cell, oriented
// outwards, with the tolerance it was sewn at.
CellSolid _fractional_cell_solid(const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                                 const FractionalBound& fractional_upper);

}  // namespace vgr_app
