#pragma once
// The closed solids of open NURBS shells: each shell offset by half the wall
// thickness to both sides, its paired free boundary loops closed by lofted
// walls and sewn, with the fixed ladder of recovery steps. The NURBS solid
// builds its wall with it, and the inversion the wall continued past the
// window.
#include <TopoDS_Solid.hxx>

#include <cstdint>
#include <functional>
#include <vector>

#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cad/nurbs/nurbs_recovery_steps.hpp"
#include "vgr_v2/errors.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

struct NurbsOffsetSolids {
  std::vector<TopoDS_Solid> solids;  // shell by shell, in order
  NurbsRecoverySteps recovery;
  std::int64_t joined_shells = 0;
  std::int64_t simple_shells = 0;
};

// The solids of every shell of the surface's shapes, in order. The sewing
// tolerances follow the thickness and the diagonal of the surface's preview.
// Throws "The NURBS Surface does not contain an open shell." without shells, and the offset, loop, loft and
// sewing messages unprefixed. `shell_done` receives the fraction of shells
// closed after each one; cancellation throws Interrupted. `try_joined`
// false skips the joined offsets and goes straight to the simple ones.
NurbsOffsetSolids _offset_shell_solids(const NurbsSurfaceCadModel& surface, double thickness_mm,
                                       const std::function<void(double)>& shell_done = {},
                                       const vgr_v2::CancellationQuery& cancelled = {}, bool try_joined = true);

}  // namespace vgr_app
