// The thickness for a target volume fraction: bisection within the safe
// range, inversion, the reachable range, bad targets and cancellation.
#include "vgr_app/solids/volume_fraction_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "tests/vgr_app/solids/solid_fixtures.hpp"
#include "vgr_app/solids/mesh_solidification.hpp"
#include "vgr_app/solids/thickness_job.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {
namespace {

using vgr_v2::Record;

// Two sheets in the unit cube, one tilted towards the other: the layers
// cross near 0.15 mm, so the safe range ends below that. Their wall fills
// about 2 x thickness of the cell.
vgr_v2::TriangleMesh facing_sheets() { return testing::flat_sheets(2, {-0.1, {0.1, 0.1}}); }

TEST(VolumeFractionSearch, WallAndInversionMeetTheTargetWithinTheSafeRange) {
  const auto sheets = facing_sheets();
  const auto cell = vgr_v2::CellMatrix::Identity();
  const auto limit = evaluate_thickness_limit(sheets, cell);
  ASSERT_TRUE(limit.maximum_safe_mm);
  for (const auto& [target, inversion] : std::vector<std::pair<double, bool>>{{0.1, false}, {0.85, true}}) {
    SCOPED_TRACE(target);
    std::vector<int> progress;
    const auto found = find_thickness_for_volume_fraction(sheets, cell, TranslationState{}, target, inversion,
                                                          [&](int value) { progress.push_back(value); });
    const Record& solid = found.solid.info;
    EXPECT_EQ(solid["inversion"], inversion);
    EXPECT_EQ(solid["thickness_mm"].get<double>(), found.thickness_mm);
    EXPECT_LE(std::abs(solid["volume_fraction"].get<double>() - target), VOLUME_FRACTION_TOLERANCE);
    EXPECT_GT(found.thickness_mm, 0.0);
    EXPECT_LT(found.thickness_mm, *limit.maximum_safe_mm);
    // The wall of two sheets of areas 1 and 1.005 fills (1 - F) or F of the
    // cube: the thickness is about that over 2.005 (the tilted sheet's
    // border moves upright within the cell faces, so its wall is a little
    // thinner there).
    const double wall = inversion ? 1.0 - target : target;
    EXPECT_NEAR(found.thickness_mm, wall / 2.005, VOLUME_FRACTION_TOLERANCE);
    // The search's solid is the thickness job's at that thickness.
    const SolidResult job = generate_thickness_solid(sheets, cell, TranslationState{},
                                                     {found.thickness_mm, "mesh", inversion});
    EXPECT_EQ(job.info["volume_mm3"], solid["volume_mm3"]);
    EXPECT_EQ(job.mesh.face_count(), found.solid.mesh.face_count());

    const Record& info = found.info;
    EXPECT_EQ(info["target_volume_fraction"].get<double>(), target);
    EXPECT_EQ(info["volume_fraction"], solid["volume_fraction"]);
    EXPECT_EQ(info["maximum_safe_mm"].get<double>(), *limit.maximum_safe_mm);
    EXPECT_GE(info["evaluation_count"].get<int>(), 2);
    EXPECT_LE(info["evaluation_count"].get<int>(), 16);
    const Record& reach = info["reachable_volume_fraction"];
    EXPECT_EQ(reach[inversion ? 1 : 0].get<double>(), inversion ? 1.0 : 0.0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    for (const int value : progress) EXPECT_TRUE(value >= 0 && value <= 100) << value;
  }
}

// A half-full gyroid cell needs a thick wall, where the inversion (box minus
// the wall grown past the box) and the window minus the cropped wall differ
// by more than the tolerance: the search aims the wall again with the
// measured difference.
TEST(VolumeFractionSearch, ThickInversionOfAGyroidMeetsTheTarget) {
  const auto sample = testing::smoothed_sample("gyroid.lqx");
  const auto found =
      find_thickness_for_volume_fraction(sample.cell_mesh, sample.cell, TranslationState{}, 0.5, true);
  EXPECT_LE(std::abs(found.solid.info["volume_fraction"].get<double>() - 0.5), VOLUME_FRACTION_TOLERANCE);
  EXPECT_EQ(found.solid.info["component_count"], 2);
  const SolidResult job = generate_thickness_solid(sample.cell_mesh, sample.cell, TranslationState{},
                                                   {found.thickness_mm, "mesh", true});
  EXPECT_EQ(job.info["volume_mm3"], found.solid.info["volume_mm3"]);
}

TEST(VolumeFractionSearch, TargetsOutOfReachAndNotFractionsFailWithTheRange) {
  const auto sheets = facing_sheets();
  const auto cell = vgr_v2::CellMatrix::Identity();
  const double limit = *evaluate_thickness_limit(sheets, cell).maximum_safe_mm;
  const double highest =
      generate_mesh_solidification(sheets, limit, cell, CELL_LOWER, CELL_UPPER)
          .info["volume_fraction"]
          .get<double>();
  ASSERT_LT(highest, 0.5);
  const std::string range = vgr_v2::format_general(100 * highest, 3) + "%";
  const std::string safe = "within the safe thickness (up to " + vgr_v2::format_general(limit, 6) + " mm) gives ";
  struct Case {
    double target;
    bool inversion;
    std::string message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string not_a_fraction = "The target volume fraction must lie between 0 and 1 (exclusive).";
  const std::vector<Case> cases{
      {0.5, false, "A volume fraction of 50% is out of reach: Mesh Solidification " + safe + "0% to " + range +
                       " of the translated unit cell."},
      {0.25, true, "A volume fraction of 25% is out of reach: Mesh Inversion " + safe +
                       vgr_v2::format_general(100 * (1 - highest), 3) + "% to 100% of the translated unit cell."},
      {0.0, false, not_a_fraction},
      {1.0, true, not_a_fraction},
      {-0.2, false, not_a_fraction},
      {nan, false, not_a_fraction},
  };
  for (const Case& c : cases) {
    try {
      find_thickness_for_volume_fraction(sheets, cell, TranslationState{}, c.target, c.inversion);
      ADD_FAILURE() << c.target << " not refused";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(VolumeFractionSearch, CancellationStopsTheBisection) {
  // Asked again once the safe-thickness search has reported its end.
  int latest = 0;
  EXPECT_THROW(find_thickness_for_volume_fraction(facing_sheets(), vgr_v2::CellMatrix::Identity(),
                                                  TranslationState{}, 0.1, false,
                                                  [&](int value) { latest = value; }, [&] { return latest > 50; }),
               Interrupted);
  EXPECT_GT(latest, 50);
  EXPECT_LT(latest, 100);
}

}  // namespace
}  // namespace vgr_app
