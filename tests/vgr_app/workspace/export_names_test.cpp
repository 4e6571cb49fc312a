// Save-dialog names: the stem of the active file, the start folder, and the
// extension a chosen name ends with.
#include "vgr_app/workspace/export_names.hpp"

#include <gtest/gtest.h>

namespace vgr_app {
namespace {

TEST(ExportNamesTest, StemAndStartFolder) {
  EXPECT_EQ(export_source_stem(std::nullopt), "surface");
  EXPECT_EQ(export_source_stem(QString("/data/cells/gyroid.v2.lqx")), "gyroid.v2");
  EXPECT_EQ(export_start_directory("/stored", QString("/data/cells/gyroid.lqx")), "/stored");
  EXPECT_EQ(export_start_directory("", QString("/data/cells/gyroid.lqx")), "/data/cells");
  EXPECT_EQ(export_start_directory("", std::nullopt), "");
}

TEST(ExportNamesTest, ExtensionIsKeptReplacedOrAppended) {
  const QStringList step{".step", ".stp"};
  const struct {
    const char* chosen;
    QStringList accepted;
    const char* added;
    const char* expected;
  } cases[] = {
      {"/out/model.txt", {".stl"}, ".stl", "/out/model.stl"},
      {"/out/model", {".stl"}, ".stl", "/out/model.stl"},
      {"/out/model.STL", {".stl"}, ".stl", "/out/model.STL"},
      {"/out/part.STP", step, ".step", "/out/part.STP"},
      {"/out/part.iges", step, ".step", "/out/part.step"},
      {"/out/gyroid_fourier.WL", {".wl"}, ".wl", "/out/gyroid_fourier.WL"},
      {"/out.d/formula", {".wl"}, ".wl", "/out.d/formula.wl"},
      {"/out/.wl", {".wl"}, ".wl", "/out/.wl.wl"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_export_extension(c.chosen, c.accepted, c.added), c.expected) << c.chosen;
}

}  // namespace
}  // namespace vgr_app
