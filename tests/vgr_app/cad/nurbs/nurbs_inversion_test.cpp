// The NURBS inversion: a wall across the whole window splits it into parts
// that balance the window volume, in the documented order, exported one by
// one; and the volume-balance selection on tables of part volumes.
#include "vgr_app/cad/nurbs/nurbs_inversion.hpp"

#include <BRepCheck_Analyzer.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/vgr_app/cad/nurbs/sheet_surfaces.hpp"
#include "vgr_app/cad/nurbs/cad_components.hpp"
#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cad/nurbs/step_writers.hpp"
#include "vgr_v2/errors.hpp"

namespace vgr_app {
namespace {

using vgr_v2::Record;

std::vector<CadComponent> with_volumes(const std::vector<double>& volumes) {
  std::vector<CadComponent> records;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    CadComponent record;
    record.volume_mm3 = volumes[i];
    record.centre = {static_cast<double>(i), 0.0, 0.0};  // tells the records apart
    records.push_back(record);
  }
  return records;
}

std::vector<double> centres_x(const std::vector<CadComponent>& records) {
  std::vector<double> x;
  for (const auto& record : records) x.push_back(record.centre[0]);
  return x;
}

TEST(NurbsInversionSelection, VolumeBalanceKeepsTheTrueComplement) {
  struct Case {
    std::vector<double> volumes;  // in component order
    double target;
    std::vector<double> kept;     // by the records' centre x (= input position)
  };
  std::vector<double> exhaustive(18, 0.0), greedy(19, 0.0);
  exhaustive[0] = greedy[0] = 10.0;
  exhaustive[1] = greedy[1] = 6.0;
  exhaustive[2] = greedy[2] = 5.0;
  std::vector<double> exhaustive_kept{0, 2};
  for (int i = 3; i < 18; ++i) exhaustive_kept.push_back(i);  // equal error: the larger subset
  const Case cases[] = {
      {{3.0, 2.0, 1.5}, 5.0, {0, 1}},  // a copy of the wall beside the true parts
      {{7.0}, 1.0, {0}},               // a single part is kept unchecked
      {{4.0, 3.0}, 7.05, {0, 1}},      // within 2 % of the target
      {exhaustive, 15.0, exhaustive_kept},
  };
  for (const Case& c : cases) {
    const auto [kept, discarded] = _select_cut_components(with_volumes(c.volumes), c.target);
    EXPECT_EQ(centres_x(kept), c.kept);
    EXPECT_EQ(kept.size() + discarded.size(), c.volumes.size());
  }
  // With 19 parts the greedy removal drops the largest part first and then
  // cannot reach 15 (10 + 5) any more.
  const std::pair<std::vector<double>, double> failing[] = {{greedy, 15.0}, {{3.0, 2.0}, 10.0}};
  const std::string messages[] = {"NURBS Inversion failed the unit-cell volume balance check (error 4 mm^3).",
                                  "NURBS Inversion failed the unit-cell volume balance check (error 5 mm^3)."};
  for (int i = 0; i < 2; ++i) {
    try {
      _select_cut_components(with_volumes(failing[i].first), failing[i].second);
      ADD_FAILURE() << messages[i];
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), messages[i]);
    }
  }
}

TEST(NurbsInversionSelection, PartsOrderByVolumeThenCentre) {
  std::vector<CadComponent> records(4);
  const double volumes[] = {1.0, 2.0, 1.0 + 1e-14, 1.0};
  const std::array<double, 3> centres[] = {{0.5, 0, 0}, {9, 9, 9}, {0.5, -1, 0}, {-3, 5, 5}};
  for (int i = 0; i < 4; ++i) {
    records[static_cast<std::size_t>(i)].volume_mm3 = volumes[i];
    records[static_cast<std::size_t>(i)].centre = centres[i];
  }
  _sort_components(records);
  // Largest first; equal volumes (to 12 decimals) by increasing x, then y.
  EXPECT_EQ(records[0].centre[0], 9);
  EXPECT_EQ(records[1].centre[0], -3);
  EXPECT_EQ(records[2].centre[1], -1);
  EXPECT_EQ(records[3].centre[1], 0);
}

// A flat B-Spline sheet across the whole window of a 2 mm cube cell, off the
// middle so that the two parts differ in volume.
const NurbsSolidResult& wall() {
  static const NurbsSolidResult result = [] {
    const auto sheet = testing::sheet_surface([](double, double) { return 0.3; }, -1.0, 1.0, 2);
    return generate_nurbs_surface_solid({}, 0.1, nullptr, vgr_v2::CellMatrix::Identity() * 2.0, std::nullopt,
                                        std::nullopt, {}, sheet);
  }();
  return result;
}

TEST(NurbsInversion, PartsBalanceTheWindowInOrderAndExportOneByOne) {
  const vgr_v2::CellMatrix cell = vgr_v2::CellMatrix::Identity() * 2.0;
  const NurbsSolidResult parts = generate_nurbs_inversion(wall().model, 0.1, cell, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5});
  const Record& info = parts.info;
  ASSERT_TRUE(parts.model);
  const NurbsCadModel& model = *parts.model;
  ASSERT_EQ(model.solids.size(), 2u);
  EXPECT_EQ(info["component_count"], 2);
  EXPECT_NEAR(info["cell_volume_mm3"].get<double>(), 8.0, 1e-6);
  const double wall_volume = info["source_solid_volume_mm3"].get<double>();
  EXPECT_NEAR(wall_volume, 4.0 * 0.1, 1e-3);
  // window = wall + parts, within the balance tolerance
  EXPECT_NEAR(info["volume_mm3"].get<double>() + wall_volume, 8.0, 0.02 * (8.0 - wall_volume));
  EXPECT_LE(info["volume_balance_error_mm3"].get<double>(), 0.02 * (8.0 - wall_volume));

  // The larger part (below the sheet: 2 x 2 x 1.25) comes first.
  const auto& components = info["components"];
  ASSERT_EQ(components.size(), 2u);
  EXPECT_EQ(components[0]["index"], 0);
  EXPECT_EQ(components[1]["index"], 1);
  EXPECT_NEAR(components[0]["volume_mm3"].get<double>(), 4.0 * 1.25, 1e-3);
  EXPECT_NEAR(components[1]["volume_mm3"].get<double>(), 4.0 * 0.65, 1e-3);
  std::int64_t planar = 0, triangles = 0;
  for (const auto& part : components) {
    EXPECT_EQ(part["cad_face_count"].get<std::int64_t>(),
              part["b_spline_face_count"].get<std::int64_t>() + part["exact_offset_face_count"].get<std::int64_t>() +
                  part["planar_face_count"].get<std::int64_t>());
    planar += part["planar_face_count"].get<std::int64_t>();
    triangles += part["triangle_count"].get<std::int64_t>();
  }
  EXPECT_GT(planar, 0);
  EXPECT_EQ(info["planar_face_count"], planar);
  EXPECT_EQ(info["triangle_count"], triangles);
  EXPECT_EQ(model.component_previews.size(), 2u);
  EXPECT_EQ(info["method"], "exact unit-cell Boolean inversion of NURBS Surface + Solid");

  // One part alone: its own counts and preview; it exports because it
  // declares its planar faces.
  const NurbsCadModelPtr part = nurbs_component_model(model, 1);
  ASSERT_EQ(part->solids.size(), 1u);
  EXPECT_TRUE(BRepCheck_Analyzer(part->solids.front()).IsValid());
  EXPECT_EQ(part->patch_count, components[1]["cad_face_count"].get<std::int64_t>());
  EXPECT_EQ(part->planar_face_count, components[1]["planar_face_count"].get<std::int64_t>());
  ASSERT_EQ(part->component_previews.size(), 1u);
  EXPECT_EQ(part->component_previews.front().face_count(), components[1]["triangle_count"].get<std::int64_t>());
  const auto path = std::filesystem::temp_directory_path() / "vgr_nurbs_inversion_test_part.step";
  const Record step = export_nurbs_step(*part, path);
  EXPECT_EQ(step["solid_count"], 1);
  EXPECT_EQ(step["planar_face_count"].get<std::int64_t>(), part->planar_face_count);
  std::filesystem::remove(path);

  for (const int index : {-1, 2}) EXPECT_THROW(nurbs_component_model(model, index), std::out_of_range);
}

// A sheet rising across the window. The wall's end walls, square to the
// sheet, stand out of the window's side planes on one side of the sheet and
// leave a wedge of the window uncut on the other; the wall of the same sheet
// continued past the window (the cutting surface) crosses those planes at its
// full thickness, and the window splits exactly at the slab's faces.
TEST(NurbsInversion, CuttingSurfaceWallSplitsTheWindowAtTheSlabFaces) {
  const vgr_v2::CellMatrix cell = vgr_v2::CellMatrix::Identity() * 2.0;
  const auto height = [](double x, double) { return 0.2 + 0.5 * x; };
  const double thickness = 0.4;
  const NurbsSolidResult tilted = generate_nurbs_surface_solid({}, thickness, nullptr, cell, std::nullopt, std::nullopt,
                                                               {}, testing::sheet_surface(height, -1.0, 1.0, 2));
  const NurbsSolidResult parts = generate_nurbs_inversion(tilted.model, thickness, cell, {-0.5, -0.5, -0.5},
                                                          {0.5, 0.5, 0.5}, {}, {},
                                                          testing::sheet_surface(height, -1.5, 1.5, 3));
  // The slab is 2h high above each point; the box [-1, 1]^3 keeps
  // 4 (1.2 - h) below it and 4 (0.8 - h) above (the rise averages out).
  const double h = thickness / 2.0 * std::sqrt(1.25);
  const auto& components = parts.info["components"];
  ASSERT_EQ(components.size(), 2u);
  EXPECT_NEAR(components[0]["volume_mm3"].get<double>(), 4.0 * (1.2 - h), 2e-3);
  EXPECT_NEAR(components[1]["volume_mm3"].get<double>(), 4.0 * (0.8 - h), 2e-3);
  for (const auto& part : components) EXPECT_EQ(part["planar_face_count"], 5);
  // The record still balances against the wall it was given.
  EXPECT_NEAR(parts.info["source_solid_volume_mm3"].get<double>(), tilted.info["volume_mm3"].get<double>(), 1e-9);
}

// The Boolean cut itself watches the cancellation: a query that turns true
// on its second call (the first follows the window) ends the call before
// the cut reports its progress.
TEST(NurbsInversion, CancellationStopsTheCut) {
  const vgr_v2::CellMatrix cell = vgr_v2::CellMatrix::Identity() * 2.0;
  int calls = 0;
  std::vector<int> reported;
  EXPECT_THROW(generate_nurbs_inversion(
                   wall().model, 0.1, cell, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5},
                   [&](int p) { reported.push_back(p); }, [&] { return ++calls >= 2; }),
               vgr_v2::Interrupted);
  EXPECT_GE(calls, 2);
  EXPECT_EQ(std::vector<int>{8}, reported);
}

}  // namespace
}  // namespace vgr_app
