/*
 * Checks how a palette travels to and from a QSettings store: defaults from an empty store, a full
 * round trip, and a store that holds only some of the keys. The fixture gives each test its own
 * temporary directory, and every store opened within a test uses the same INI file there, so a
 * second store can read what an earlier one wrote.
 */
#include "vgr_app/view/visualization_palette.hpp"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace vgr_app {
namespace {

class VisualizationPaletteTest : public testing::Test {
 protected:
  // QSettings can be neither copied nor moved, so the object has to be built directly in the
  // return expression.
  QSettings settings() const { return QSettings(directory_.filePath("settings.ini"), QSettings::IniFormat); }

 private:
  QTemporaryDir directory_;
};

TEST_F(VisualizationPaletteTest, EmptyStoreGivesTheDefaults) {
  auto store = settings();
  const auto palette = VisualizationPalette::load(store);
  EXPECT_EQ(palette, VisualizationPalette{});
  EXPECT_EQ(palette.smoothed, "#F1B979");
  EXPECT_EQ(palette.solid, "#d97b42");
  EXPECT_EQ(palette.coloring_mode, "solid");
}

TEST_F(VisualizationPaletteTest, SaveWritesEveryFieldInTheGroupAndLoadReadsItBack) {
  VisualizationPalette palette;
  palette.original = "#010203";
  palette.smoothed = "#a0b0c0";
  palette.solid = "#111111";
  palette.cell = "#222222";
  palette.mesh_edges = "#333333";
  palette.background_top = "#444444";
  palette.background_bottom = "#555555";
  palette.coloring_mode = CURVATURE_COLORING;
  {
    // The inner block destroys the writing store, which flushes its pending changes before the
    // next store reads them.
    auto store = settings();
    palette.save(store);
  }
  auto store = settings();
  EXPECT_EQ(store.value("visualization/smoothed").toString(), "#a0b0c0");
  EXPECT_EQ(store.value("visualization/coloring_mode").toString(), "absolute_mean_curvature");
  EXPECT_EQ(store.value("visualization/background_bottom").toString(), "#555555");
  EXPECT_EQ(VisualizationPalette::load(store), palette);
}

TEST_F(VisualizationPaletteTest, PartialStoreKeepsDefaultsAndUnknownModes) {
  auto store = settings();
  store.setValue("visualization/cell", "#00ff00");
  store.setValue("visualization/coloring_mode", "rainbow");
  store.setValue("cell", "#ff0000");  // outside the group: ignored
  const auto palette = VisualizationPalette::load(store);
  EXPECT_EQ(palette.cell, "#00ff00");
  EXPECT_EQ(palette.coloring_mode, "rainbow");
  EXPECT_EQ(palette.original, "#888888");
  // A group left open by load would prefix every later key used on this store.
  EXPECT_TRUE(store.group().isEmpty());
}

}  // namespace
}  // namespace vgr_app
