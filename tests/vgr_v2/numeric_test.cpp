#include "vgr_v2/numeric.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace vgr_v2 {
namespace {

// The rounding to decimals must give the bits of the scale-round-scale form
// with std::pow's power of ten, which every stored key and cut vertex was
// made with.
TEST(RoundDecimals, SameBitsAsScalingByStdPow) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-2.0, 2.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int decimals = -3; decimals <= 25; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    for (int i = 0; i < 2000; ++i) {
      const double x = unit(random) * std::pow(10.0, exponent(random) / 3);
      const double expected = std::nearbyint(x * scale) / scale;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(round_decimals(x, decimals)), std::bit_cast<std::uint64_t>(expected))
          << "x = " << x << ", decimals = " << decimals;
    }
    // Halves go to the even neighbour.
    if (decimals >= 0 && decimals <= 9) {
      EXPECT_EQ(round_decimals(2.5 / scale, decimals), std::nearbyint(2.5) / scale);
    }
  }
}

}  // namespace
}  // namespace vgr_v2
