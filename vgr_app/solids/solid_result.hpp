#pragma once
// What every solid generator returns: the solid mesh and its information
// record (keys as the generator documents them), and for the NURBS method
// the CAD model behind the mesh.
#include <memory>
#include <optional>

#include "vgr_app/cad/nurbs/nurbs_recovery_steps.hpp"

#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {

struct NurbsCadModel;

struct SolidResult {
  vgr_v2::TriangleMesh mesh;
  vgr_v2::Record info;
  // The NURBS solid or inversion (its display mesh is `mesh`); null for the
  // mesh methods.
  std::shared_ptr<const NurbsCadModel> cad_model;
  // The sewing recoveries the NURBS wall needed; absent for the mesh methods.
  std::optional<NurbsRecoverySteps> nurbs_recovery = std::nullopt;
};

}  // namespace vgr_app
