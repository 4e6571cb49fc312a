#pragma once
// What every solid generator returns: the solid mesh and its information
// record (keys as the generator documents them), and for the NURBS method
// the CAD model behind the mesh.
#include <memory>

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
};

}  // namespace vgr_app
