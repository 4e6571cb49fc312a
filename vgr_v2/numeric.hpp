#pragma once
// Rounding rules used throughout the engine: halves go to the even neighbour.
#include <cmath>
#include <cstdint>

namespace vgr_v2 {

// Nearest integer, halves to even (the current rounding mode is never changed
// by this project, so nearbyint rounds to nearest-even).
inline double round_half_even(double x) { return std::nearbyint(x); }

// 10^0 .. 10^22: every one a double exactly, so the same value as
// std::pow(10.0, d) without its cost (rounding is on the hot paths of the cut
// and of every periodic read).
inline constexpr double EXACT_POWERS_OF_TEN[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// x rounded to `decimals` decimals the way array libraries do it: scale by a
// power of ten, round half to even, scale back.
inline double round_decimals(double x, int decimals) {
  const double scale = decimals >= 0 && decimals <= 22 ? EXACT_POWERS_OF_TEN[decimals] : std::pow(10.0, decimals);
  return std::nearbyint(x * scale) / scale;
}

// Nearest integer as int64, halves to even. Beyond +-2^53 a double no longer
// holds every integer, so such values (and infinities) are clamped there and
// NaN gives 0: the conversion is always defined, and sums or differences of
// a few results cannot overflow.
inline constexpr double ROUND_TO_INT64_LIMIT = 9007199254740992.0;  // 2^53
inline std::int64_t round_to_int64(double x) {
  if (std::isnan(x)) return 0;
  return static_cast<std::int64_t>(std::fmax(-ROUND_TO_INT64_LIMIT, std::fmin(ROUND_TO_INT64_LIMIT, std::nearbyint(x))));
}

// Floored modulo by 1 (the result has the sign of the divisor). Like every
// floored modulo in floating point it can return exactly 1.0 for a tiny
// negative x; callers snap or clamp that case as their rules say.
inline double floor_mod1(double x) {
  double r = std::fmod(x, 1.0);
  if (r < 0.0) r += 1.0;
  return r + 0.0;  // -0 becomes +0
}

// The tolerance form 64 eps x max(1, |x|) used by the engine's comparisons.
inline double relative_tolerance(double x, double factor = 64.0) {
  return factor * 2.220446049250313e-16 * std::fmax(1.0, std::fabs(x));
}

}  // namespace vgr_v2
