#pragma once
// The number texts used everywhere: never locale-dependent.
#include <cstdint>
#include <string>

namespace vgr_v2 {

// printf "%.{digits}g": shortest general form with `digits` significant digits.
std::string format_general(double value, int digits);
// printf "%.{decimals}f".
std::string format_fixed(double value, int decimals);
// Integer with a comma between groups of three digits: 1234567 -> "1,234,567".
std::string format_count(std::int64_t value);
// Byte counts: "1023 B", "1.5 KiB", ... up to TiB, one decimal above bytes.
std::string format_bytes(double bytes);
// Nearest integer, halves to the even integer: round_to_int64 (numeric.hpp),
// so NaN and values beyond +-2^53 are clamped the same way.
std::int64_t round_half_even_int(double value);
// Shortest text that reads back as the same double (JSON/Python repr form).
std::string format_repr(double value);

}  // namespace vgr_v2
