#pragma once
// The NURBS Surface whose wall the NURBS inversion subtracts from the window
// (see generate_nurbs_inversion): the periodic surface fitted over the
// window grown on every side. The header names the CAD model by declaration
// only (the thickness job includes it).
#include <memory>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/solids/inversion_surface.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

struct NurbsSurfaceCadModel;
struct PeriodicPatchSource;

// The periodic surface materialised over the window grown by the thickness
// on every side (perpendicular to each pair of window planes: the wall's
// offsets reach no further into the window from outside) and fitted from the
// ring data. Null without the periodic surface or the ring data, or when the
// fit fails; the cut then subtracts the wall itself.
std::shared_ptr<const NurbsSurfaceCadModel> _nurbs_cutting_surface(const PeriodicSurfaceSource& periodic,
                                                                  const PeriodicPatchSource* periodic_source,
                                                                  double thickness_mm,
                                                                  const vgr_v2::CellMatrix& cell_matrix,
                                                                  const FractionalBound& fractional_lower,
                                                                  const FractionalBound& fractional_upper);

}  // namespace vgr_app
