#pragma once
// How many shells of a NURBS solid needed each recovery step of the sewing.
// The info record names the volume maker and the ruled walls; the raised
// tolerance is kept for measurements.
#include <cstdint>

namespace vgr_app {

struct NurbsRecoverySteps {
  std::int64_t raised_tolerance_shells = 0;  // sewn at 10 or 100 times the sewing tolerance
  std::int64_t volume_maker_shells = 0;
  std::int64_t ruled_wall_shells = 0;
};

}  // namespace vgr_app
