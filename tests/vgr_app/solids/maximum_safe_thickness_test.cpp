// The safe-thickness search on flat sheets, whose limits are known exactly.
#include "vgr_app/solids/maximum_safe_thickness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/vgr_app/solids/solid_fixtures.hpp"

namespace vgr_app {
namespace {

using vgr_app::CELL_LOWER;
using vgr_app::CELL_UPPER;
const vgr_v2::CellMatrix UNIT = vgr_v2::CellMatrix::Identity();

TEST(MaximumSafeThickness, SurfaceValidEverywhereIsCappedAtTwiceTheCell) {
  std::vector<int> progress;
  const auto result = maximum_safe_thickness(testing::flat_sheets(2, {0.0}), UNIT, CELL_LOWER, CELL_UPPER,
                                             [&](int value) { progress.push_back(value); });
  ASSERT_TRUE(result.maximum_safe_mm);
  // No bends: no curvature cap, so the search cap is 2 x the cell scale.
  EXPECT_DOUBLE_EQ(*result.maximum_safe_mm, 0.95 * 2.0);
  EXPECT_EQ(result.info["search_capped"], true);
  EXPECT_EQ(result.info["tested_limit_mm"], 2.0);
  EXPECT_TRUE(std::isinf(result.info["curvature_cap_mm"].get<double>()));
  // Seed 0.01, doublings 0.02 .. 1.28, then the cap itself.
  EXPECT_EQ(result.info["evaluation_count"], 9);
  for (const int value : progress) EXPECT_LE(value, 88);
}

TEST(MaximumSafeThickness, BracketIsBisectedInExactlySevenRounds) {
  // A flat sheet and one rising from 0.15 to 0.25 above it: their layers
  // cross from a thickness of 0.15.
  const auto result =
      maximum_safe_thickness(testing::flat_sheets(2, {-0.1, {0.1, 0.1}}), UNIT, CELL_LOWER, CELL_UPPER);
  ASSERT_TRUE(result.maximum_safe_mm);
  const auto& info = result.info;
  std::vector<std::string> keys;
  for (const auto& item : info.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"tested_limit_mm", "first_invalid_mm", "search_capped",
                                            "curvature_cap_mm", "evaluation_count", "elapsed_seconds",
                                            "last_failure"}));
  const double tested = info["tested_limit_mm"].get<double>(), invalid = info["first_invalid_mm"].get<double>();
  EXPECT_LT(tested, 0.15);
  EXPECT_GT(invalid, 0.14);
  // Bracket (0.08, 0.16) after the seed and three doublings.
  EXPECT_NEAR(invalid - tested, 0.08 / 128, 1e-15);
  EXPECT_EQ(info["evaluation_count"], 1 + 4 + 7);
  EXPECT_DOUBLE_EQ(*result.maximum_safe_mm, 0.95 * tested);
  EXPECT_EQ(info["last_failure"], "The inner and outer offsets intersect. Reduce the thickness or use Faceted Solid.");
}

TEST(MaximumSafeThickness, NoValidThicknessInvalidCellAndCancellation) {
  // A sheet lying in a crop plane offsets within that plane: the layers
  // overlap at every thickness.
  vgr_v2::TriangleMesh in_plane = testing::flat_sheets(2, {-0.5});
  const auto none = maximum_safe_thickness(in_plane, UNIT, CELL_LOWER, CELL_UPPER);
  EXPECT_FALSE(none.maximum_safe_mm);
  EXPECT_EQ(none.info["reason"], "The inner and outer offsets intersect. Reduce the thickness or use Faceted Solid.");
  // Eight halvings from 0.01 reach the minimum 5e-5 (1e-4 of the edge
  // length), which is probed last.
  EXPECT_EQ(none.info["evaluation_count"], 9);

  const auto invalid_cell = maximum_safe_thickness(in_plane, vgr_v2::CellMatrix::Zero(), CELL_LOWER, CELL_UPPER);
  EXPECT_FALSE(invalid_cell.maximum_safe_mm);
  EXPECT_EQ(invalid_cell.info, (vgr_v2::Record{{"reason", "invalid cell scale"}, {"elapsed_seconds", 0.0}}));

  int asked = 0;
  try {
    maximum_safe_thickness(testing::flat_sheets(2, {0.0}), UNIT, CELL_LOWER, CELL_UPPER, {},
                           [&] { return ++asked > 3; });
    ADD_FAILURE() << "not cancelled";
  } catch (const Interrupted& stop) {
    EXPECT_STREQ(stop.what(), "Thickness limit calculation was superseded.");
  }
  EXPECT_EQ(asked, 4);
}

TEST(MaximumSafeThickness, DefaultThicknessIsAThirdCutToOneDigit) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, double>> cases{{0.95, 0.3}, {3.0, 1.0}, {0.0, 0.0}, {-1.0, 0.0},
                                                     {inf, 0.0},  {std::nan(""), 0.0}, {2.7e-3, 9e-4}};
  for (const auto& [limit, expected] : cases) {
    EXPECT_NEAR(_rounded_default_thickness(limit), expected, 1e-15) << limit;
  }
}

}  // namespace
}  // namespace vgr_app
