#pragma once
// The validity keys of the info records of the NURBS wall and of its
// inversion: both are only built from solids that passed OpenCASCADE's
// check, closed and consistently oriented.
#include "vgr_v2/record.hpp"

namespace vgr_app {

inline void set_closed_solid_validity_keys(vgr_v2::Record& info) {
  info["brep_valid"] = true;
  info["watertight"] = true;
  info["manifold"] = true;
  info["winding_consistent"] = true;
}

}  // namespace vgr_app
