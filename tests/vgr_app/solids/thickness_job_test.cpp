// The thickness jobs: size guard, method dispatch, progress and the record
// the workers add to.
#include "vgr_app/solids/thickness_job.hpp"

#include <gtest/gtest.h>

#include <Eigen/LU>

#include <cmath>
#include <stdexcept>

#include "tests/vgr_app/solids/solid_fixtures.hpp"

namespace vgr_app {
namespace {

// Runs the thickness jobs from their early refusals to finished solids. Input that is too large or
// names an unknown method must fail with its own message; a valid request has its mid-surface
// copied over the translated cells and then solidified, with both stages reporting to one progress
// callback. The limit job reports in the same way, and its cancel callback must end it with
// Interrupted.
TEST(ThicknessJob, SizeGuardAndUnknownMethodFailBeforeAnyWork) {
  try {
    check_mid_surface_size(2000, 1000);
    ADD_FAILURE() << "not refused";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "The translated surface is too large for thickness generation (2,000,000 potential triangles). "
                 "Reduce one or more A/B/C translation counts.");
  }
  EXPECT_NO_THROW(check_mid_surface_size(1500, 1000));

  const auto sheet = testing::flat_sheets(2, {0.0});
  ThicknessSettings settings{0.1, "voxels", false};
  try {
    generate_thickness_solid(sheet, vgr_v2::CellMatrix::Identity(), TranslationState{}, settings);
    ADD_FAILURE() << "not refused";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Unknown solidification method: voxels");
  }
  EXPECT_EQ(available_solid_methods(),
            (std::vector<std::string_view>{MESH_SOLIDIFICATION, FACETED_SOLID, NURBS_SURFACE_SOLID}));
}

TEST(ThicknessJob, SolidOverATranslatedArrangementWithTheWorkersProgress) {
  // One sheet per cell, two cells along a, shifted by a quarter cell: three
  // source copies clipped and welded into one sheet of 2 x 1 x 1 cells.
  const auto sheet = testing::flat_sheets(4, {0.0});
  TranslationState translation;
  translation.counts = {2, 1, 1};
  // A shift of 0.25 is one grid step of the 4 x 4 sheet, so the clipping planes fall on grid lines
  // and cut no triangle; the triangle count at the end relies on this.
  translation.offset = {0.25, 0.0, 0.0};
  std::vector<int> progress;
  const SolidResult result = generate_thickness_solid(sheet, vgr_v2::CellMatrix::Identity(), translation,
                                                      {0.1, std::string(MESH_SOLIDIFICATION), true},
                                                      [&](int value) { progress.push_back(value); });
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 2);
  EXPECT_EQ(progress.back(), 100);
  // Materialisation ends at 25; the solidification's 38 and 52 map to 53 and 64.
  EXPECT_NE(std::find(progress.begin(), progress.end(), 25), progress.end());
  // Both values fit 25 + 0.75 v with the fraction dropped: 38 gives 53.5 and so 53, 52 gives 64.
  EXPECT_NE(std::find(progress.begin(), progress.end(), 53), progress.end());
  EXPECT_NE(std::find(progress.begin(), progress.end(), 64), progress.end());

  const auto& info = result.info;
  EXPECT_NEAR(info["unit_cell_volume_mm3"].get<double>(), 2.0, 1e-12);
  // The box is 2 x 1 x 1 and the wall takes 2 x 1 x 0.1 of it, leaving one slab above and one
  // below.
  EXPECT_NEAR(info["volume_mm3"].get<double>(), 2.0 - 0.2, 1e-9);
  EXPECT_EQ(info["component_count"], 2);
  // The worker's keys come last, elapsed_seconds keeps its place.
  std::vector<std::string> keys;
  for (const auto& item : info.items()) keys.push_back(item.key());
  EXPECT_EQ(keys[keys.size() - 2], "mid_surface_vertices");
  EXPECT_EQ(keys.back(), "mid_surface_triangles");
  EXPECT_EQ(info["mid_surface_triangles"], 2 * 4 * 4 * 2);
}

TEST(ThicknessJob, InversionOfAThickGyroidSubtractsTheGrownWall) {
  // The cropped wall at this thickness folds over itself on the cell faces;
  // the job hands the periodic surface to the inversion, which subtracts the
  // wall grown beyond the box instead.
  const auto sample = testing::smoothed_sample("gyroid.lqx");
  const SolidResult result = generate_thickness_solid(sample.cell_mesh, sample.cell, TranslationState{},
                                                      {1.0, std::string(MESH_SOLIDIFICATION), true});
  const auto& info = result.info;
  const double box = std::abs(sample.cell.determinant());
  EXPECT_LT(std::abs(box - info["source_wall_volume_mm3"].get<double>() - info["volume_mm3"].get<double>()),
            5e-3 * box);
  EXPECT_EQ(info["component_count"], 2);
  EXPECT_EQ(info["mid_surface_triangles"], sample.mid_surface.face_count());
}

TEST(ThicknessJob, LimitOnTheReferenceCellAndCancellation) {
  const auto sheets = testing::flat_sheets(2, {-0.1, {0.1, 0.1}});
  std::vector<int> progress;
  const auto limit = evaluate_thickness_limit(sheets, vgr_v2::CellMatrix::Identity(),
                                              [&](int value) { progress.push_back(value); });
  ASSERT_TRUE(limit.maximum_safe_mm);
  // The sheets are 0.15 apart at their closest, where the layers start to cross, so the limit has
  // to stay below that.
  EXPECT_LT(*limit.maximum_safe_mm, 0.15);
  EXPECT_EQ((std::vector<int>{progress[0], progress[1]}), (std::vector<int>{2, 7}));
  // The callback asks to stop at its very first query, so no limit is returned.
  EXPECT_THROW(evaluate_thickness_limit(sheets, vgr_v2::CellMatrix::Identity(), {}, [] { return true; }),
               Interrupted);
}

}  // namespace
}  // namespace vgr_app
