/*
 * Checks the lookup tables for display units and the length and curvature conversions that go with
 * them, with millimetres as the base unit.
 */
#include "vgr_app/cell/parameters.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vgr_app {
namespace {

TEST(DisplayUnits, TableGivesFactorsSymbolsAndDecimals) {
  struct Case {
    const char* key;
    double factor;
    const char* symbol;
    int decimals;
  };
  // The decimals for mm, m and um all resolve the same step of 0.0001 mm, for example 7 places of
  // a metre, whereas angstrom shows whole units.
  for (const Case& c : {Case{"mm", 1.0, "mm", 4}, Case{"m", 1000.0, "m", 7}, Case{"um", 0.001, "µm", 1},
                        Case{"angstrom", 1e-7, "Å", 0}}) {
    SCOPED_TRACE(c.key);
    EXPECT_DOUBLE_EQ(millimetres_per_unit(c.key), c.factor);
    EXPECT_EQ(unit_symbol(c.key), c.symbol);
    EXPECT_EQ(length_decimal_places(c.key), c.decimals);
  }
}

TEST(DisplayUnits, UnknownKeyHasDefaultDecimalsButNoFactorOrSymbol) {
  EXPECT_EQ(length_decimal_places("furlong"), 4);
  EXPECT_THROW(millimetres_per_unit("furlong"), std::out_of_range);
  EXPECT_THROW(unit_symbol("furlong"), std::out_of_range);
}

TEST(DisplayUnits, LengthsDivideAndCurvaturesMultiplyByTheFactor) {
  // Dividing 1.5 mm by 0.001 gives 1500 µm. A curvature is a reciprocal length, so 0.5 per mm
  // times 0.001 is 0.0005 per µm.
  const auto in_um = lengths_for_display({1.5, 2.0, 0.25}, "um");
  EXPECT_DOUBLE_EQ(in_um[0], 1500.0);
  EXPECT_DOUBLE_EQ(in_um[1], 2000.0);
  EXPECT_DOUBLE_EQ(in_um[2], 250.0);
  EXPECT_DOUBLE_EQ(lengths_for_display({1.0, 1.0, 1.0}, "angstrom")[0], 1e7);
  EXPECT_DOUBLE_EQ(curvature_for_display(0.5, "um"), 0.0005);
  EXPECT_DOUBLE_EQ(curvature_for_display(0.5, "m"), 500.0);
  EXPECT_DOUBLE_EQ(curvature_for_display(0.5, "mm"), 0.5);
}

}  // namespace
}  // namespace vgr_app
