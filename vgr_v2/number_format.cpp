/*
 * Turns numbers into text through stateless functions. The printf-based ones write into a stack
 * buffer and then change a decimal comma to a point; format_bytes builds on format_fixed, and
 * format_repr uses to_chars, which ignores the locale.
 */
#include "vgr_v2/number_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "vgr_v2/numeric.hpp"

namespace vgr_v2 {

std::string format_general(double value, int digits) {
  std::array<char, 64> buffer{};
  // snprintf is locale-dependent only in its decimal point; the C locale is
  // never changed by this project, but guard against an embedding program.
  std::snprintf(buffer.data(), buffer.size(), "%.*g", digits, value);
  std::string text(buffer.data());
  for (auto& ch : text) {
    if (ch == ',') ch = '.';
  }
  return text;
}

std::string format_fixed(double value, int decimals) {
  // The largest double has 309 digits before the point, so this size leaves room for about 200
  // decimals; snprintf cuts off longer text.
  std::array<char, 512> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  std::string text(buffer.data());
  for (auto& ch : text) {
    if (ch == ',') ch = '.';
  }
  return text;
}

std::string format_count(std::int64_t value) {
  const bool negative = value < 0;
  std::string digits = std::to_string(value);
  // The sign must go before grouping, or it would count as a digit: -123456 would become
  // -,123,456.
  if (negative) digits.erase(0, 1);
  std::string out;
  const auto n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return negative ? "-" + out : out;
}

std::string format_bytes(double bytes) {
  if (bytes < 1024.0) return std::to_string(static_cast<std::int64_t>(bytes)) + " B";
  static constexpr std::array<const char*, 4> units{"KiB", "MiB", "GiB", "TiB"};
  double value = bytes / 1024.0;
  std::size_t unit = 0;
  // Stops at the last unit, so 2048 TiB stays "2048.0 TiB" and the index never leaves the table.
  while (value >= 1024.0 && unit + 1 < units.size()) {
    value /= 1024.0;
    ++unit;
  }
  return format_fixed(value, 1) + " " + units[unit];
}

std::int64_t round_half_even_int(double value) { return round_to_int64(value); }

std::string format_repr(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace vgr_v2
