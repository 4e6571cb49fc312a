// Volume fraction and specific surface: the window volume, the keys every
// solid generator appends, and their texts.
#include "vgr_app/solids/print_metrics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/vgr_app/solids/solid_fixtures.hpp"
#include "vgr_app/solids/faceted_solid.hpp"
#include "vgr_app/solids/mesh_solidification.hpp"

namespace vgr_app {
namespace {

using vgr_app::CELL_LOWER;
using vgr_app::CELL_UPPER;
using vgr_v2::Record;

double number(const Record& record, const char* key) { return record.at(key).get<double>(); }

TEST(PrintMetrics, WindowVolumeAndNullRatiosForAnEmptyWindow) {
  // An oblique cell of volume 2 x 3 x 4 x sin 60°, over 2 x 1 x 0.5 cells.
  vgr_v2::CellMatrix cell;
  cell << 2, 0, 0, 1.5, 3 * std::sqrt(0.75), 0, 0.3, -0.2, 4;
  const double cell_volume = 24 * std::sqrt(0.75);
  EXPECT_NEAR(window_volume_mm3(cell, CELL_LOWER, CELL_UPPER), cell_volume, 1e-12);
  EXPECT_NEAR(window_volume_mm3(cell, {-1.0, 0.0, 0.25}, {1.0, 1.0, 0.75}), cell_volume, 1e-12);
  EXPECT_EQ(window_volume_mm3(cell, {0.0, 0.0, 0.3}, {1.0, 1.0, 0.3}), 0.0);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    double volume, area, window;
    Record fraction, specific;
  };
  const std::vector<Case> cases{
      {3.0, 12.0, 10.0, 0.3, 1.2},          {3.0, 12.0, 0.0, nullptr, nullptr},
      {3.0, 12.0, -1.0, nullptr, nullptr},  {3.0, 12.0, nan, nullptr, nullptr},
      {3.0, 12.0, infinity, nullptr, nullptr}, {nan, 12.0, 10.0, nullptr, 1.2},
  };
  for (const Case& c : cases) {
    Record record{{"volume_mm3", c.volume}};
    append_print_metrics(record, c.volume, c.area, c.window);
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record.begin().key(), "volume_mm3");
    EXPECT_EQ(record["volume_fraction"], c.fraction) << c.window;
    EXPECT_EQ(record["specific_surface_mm_inv"], c.specific) << c.window;
  }
}

TEST(PrintMetrics, EveryMeshRecordAndPartCarriesItsShareOfTheWindow) {
  // A flat wall 0.4 mm thick at z = 0.1 mm across a cube of 8 mm³ (cell
  // 2 mm): 0.4 x 4 mm³.
  const vgr_v2::CellMatrix cell = 2.0 * vgr_v2::CellMatrix::Identity();
  auto scaled_sheet = [](int n) {
    vgr_v2::TriangleMesh sheet = testing::flat_sheets(n, {0.05});
    sheet.vertices *= 2.0;
    return sheet;
  };
  const auto sheet = scaled_sheet(3);
  const SolidResult wall = generate_mesh_solidification(sheet, 0.4, cell, CELL_LOWER, CELL_UPPER);
  EXPECT_NEAR(number(wall.info, "volume_fraction"), 1.6 / 8.0, 1e-12);
  // Top and bottom (2 x 4 mm²) and the four 2 x 0.4 mm² sides.
  EXPECT_NEAR(number(wall.info, "specific_surface_mm_inv"), (8.0 + 3.2) / 8.0, 1e-12);

  const SolidResult inverted = generate_mesh_solidification(sheet, 0.4, cell, CELL_LOWER, CELL_UPPER, {}, true);
  const Record& info = inverted.info;
  EXPECT_NEAR(number(info, "volume_fraction"), 1.0 - 0.2, 1e-12);
  EXPECT_NEAR(number(info, "specific_surface_mm_inv"), number(info, "area_mm2") / 8.0, 1e-12);
  const Record& parts = info["components"];
  ASSERT_EQ(parts.size(), 2u);
  double fractions = 0.0;
  for (const Record& part : parts) {
    EXPECT_EQ(std::prev(part.end()).key(), "specific_surface_mm_inv");
    EXPECT_NEAR(number(part, "volume_fraction"), number(part, "volume_mm3") / 8.0, 1e-12);
    EXPECT_NEAR(number(part, "specific_surface_mm_inv"), number(part, "area_mm2") / 8.0, 1e-12);
    fractions += number(part, "volume_fraction");
  }
  EXPECT_NEAR(fractions, number(info, "volume_fraction"), 1e-12);
  // Below the wall -1 < z < -0.1 (0.9 x 4 mm³), above 0.3 < z < 1.
  EXPECT_NEAR(number(parts[0], "volume_fraction"), 3.6 / 8.0, 1e-12);
  EXPECT_NEAR(number(parts[1], "volume_fraction"), 2.8 / 8.0, 1e-12);

  // The faceted solid of the same wall: close to the wall's 1.6 mm³, less
  // the chamfers the iso-surface leaves along its edges.
  const auto [mesh, faceted] = generate_faceted_solid(scaled_sheet(6), 0.4, cell, CELL_LOWER, CELL_UPPER);
  EXPECT_NEAR(number(faceted, "volume_fraction"), number(faceted, "volume_mm3") / 8.0, 1e-12);
  EXPECT_NEAR(number(faceted, "volume_fraction"), 0.2, 0.02);
  EXPECT_NEAR(number(faceted, "specific_surface_mm_inv"), vgr_v2::surface_area(mesh) / 8.0, 1e-12);
}

TEST(PrintMetrics, TextsOfTheResultCardAndTheInfoPage) {
  struct Case {
    Record info;
    const char* text;
  };
  const std::vector<Case> cases{
      {{{"volume_fraction", 0.23456}}, "23.5%"},
      {{{"volume_fraction", 0.05}}, "5%"},
      {{{"volume_fraction", 1.0}}, "100%"},
      {{{"volume_fraction", 0.0001234}}, "0.0123%"},
      {{{"volume_fraction", nullptr}}, "\u2014"},
      {{{"volume_mm3", 2.0}}, "\u2014"},
      {nullptr, "\u2014"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_volume_fraction(c.info), c.text) << c.info.dump();

  // 30 mm² in a cell of 100 mm³: 0.3 per mm, 300 per m, 3e-08 per ångström.
  const vgr_v2::CellMatrix cell = vgr_v2::CellMatrix::Identity() * std::cbrt(100.0);
  EXPECT_EQ(format_specific_surface(30.0, cell, "mm"), "0.3 mm\u207B\u00B9");
  EXPECT_EQ(format_specific_surface(30.0, cell, "m"), "300 m\u207B\u00B9");
  EXPECT_EQ(format_specific_surface(30.0, cell, "angstrom"), "3e-08 \u00C5\u207B\u00B9");
  EXPECT_EQ(format_specific_surface(std::nullopt, cell, "mm"), "\u2014");
  EXPECT_EQ(format_specific_surface(30.0, vgr_v2::CellMatrix::Zero(), "mm"), "\u2014");
}

}  // namespace
}  // namespace vgr_app
