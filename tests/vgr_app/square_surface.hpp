#pragma once
// A one-ring surface in a cubic cell of 10 mm, for tests that need a TPS but
// none of its geometry.
#include <string>

#include "vgr_v2/tps.hpp"

namespace vgr_app::testing_surfaces {

inline vgr_v2::TPS square_surface(const std::string& name = "s") {
  vgr_v2::Points ring(4, 3);
  ring << -0.25, -0.25, 0.0, 0.25, -0.25, 0.0, 0.25, 0.25, 0.0, -0.25, 0.25, 0.0;
  return vgr_v2::TPS("test.lqx", name, "1", {10.0, 10.0, 10.0}, {90.0, 90.0, 90.0}, {ring});
}

}  // namespace vgr_app::testing_surfaces
