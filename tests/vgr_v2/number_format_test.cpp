/*
 * Pins the exact text produced for byte sizes, counts and floating-point numbers, and the results
 * of half-to-even rounding to an integer.
 */
#include "vgr_v2/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vgr_v2 {

TEST(NumberFormat, BytesFollowTheUnitLadder) {
  // The unit is picked before rounding: 1048575 is still below 1 MiB, so 1023.999 KiB prints as
  // 1024.0 KiB. TiB is the last step of the ladder, so larger sizes keep growing in it.
  const std::pair<double, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1024.0 KiB"},
      {1048576, "1.0 MiB"},
      {1099511627776.0 * 2048, "2048.0 TiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_bytes(bytes), text) << bytes;
}

TEST(NumberFormat, CountsGroupThousandsWithCommas) {
  EXPECT_EQ(format_count(0), "0");
  EXPECT_EQ(format_count(999), "999");
  EXPECT_EQ(format_count(1000), "1,000");
  EXPECT_EQ(format_count(1234567), "1,234,567");
  EXPECT_EQ(format_count(-1234567), "-1,234,567");
}

TEST(NumberFormat, GeneralAndFixedForms) {
  // Six significant digits are counted from the first nonzero one, and trailing zeros are dropped.
  EXPECT_EQ(format_general(0.000123456789, 6), "0.000123457");
  EXPECT_EQ(format_general(1234567.0, 6), "1.23457e+06");
  EXPECT_EQ(format_general(2.0, 6), "2");
  EXPECT_EQ(format_fixed(1.0005, 3), "1.000");  // 1.0005 is below the half in binary
  EXPECT_EQ(format_fixed(12.3456, 3), "12.346");
  EXPECT_EQ(round_half_even_int(2.5), 2);
  EXPECT_EQ(round_half_even_int(3.5), 4);
  EXPECT_EQ(round_half_even_int(-2.5), -2);
  // Never an undefined conversion: NaN gives 0, huge values clamp at 2^53.
  EXPECT_EQ(round_half_even_int(std::nan("")), 0);
  EXPECT_EQ(round_half_even_int(1e300), std::int64_t{1} << 53);
  EXPECT_EQ(round_half_even_int(-HUGE_VAL), -(std::int64_t{1} << 53));
}

}  // namespace vgr_v2
