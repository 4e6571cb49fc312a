// Save-dialog names: the stem of the active file, the start folder, and the
// extension a chosen name ends with.
#include "vgr_app/workspace/export_names.hpp"

#include <gtest/gtest.h>

namespace vgr_app {
namespace {

// Only the last extension is cut, so "gyroid.v2.lqx" keeps ".v2". A stored folder goes before the
// folder of the active file; with neither, the result is empty.
TEST(ExportNamesTest, StemAndStartFolder) {
  EXPECT_EQ(export_source_stem(std::nullopt), "surface");
  EXPECT_EQ(export_source_stem(QString("/data/cells/gyroid.v2.lqx")), "gyroid.v2");
  EXPECT_EQ(export_start_directory("/stored", QString("/data/cells/gyroid.lqx")), "/stored");
  EXPECT_EQ(export_start_directory("", QString("/data/cells/gyroid.lqx")), "/data/cells");
  EXPECT_EQ(export_start_directory("", std::nullopt), "");
}

TEST(ExportNamesTest, ExtensionIsKeptReplacedOrAppended) {
  const QStringList step{".step", ".stp"};
  // Accepted extensions match in any letter case and keep the case typed; another extension is
  // replaced. A dot in a folder name, as in "/out.d/formula", is no extension, and neither is the
  // leading dot of ".wl", so that name becomes ".wl.wl".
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

TEST(ExportNamesTest, EachExportHasItsTitleNameAndFilter) {
  // Joins title, file name, dialog filter, accepted extensions and added extension with "|", so
  // one comparison covers the whole choice.
  const auto row = [](const ExportChoice& c) {
    return (c.title + "|" + c.file_name + "|" + export_dialog_filter(c) + "|" + c.accepted.join(",") + "|" + c.added)
        .toStdString();
  };
  // The filter offers 3MF too, but the accepted and added extensions of this choice name just
  // .stl.
  const char* const stl = "Binary STL (*.stl);;3D Manufacturing Format (*.3mf)|.stl|.stl";
  EXPECT_EQ(row(current_model_export_choice("g")), std::string("Export current model|g_current_model.stl|") + stl);
  EXPECT_EQ(row(*solid_export_choice("mesh", false, "g")),
            std::string("Export Mesh Solidification|g_mesh_solid.stl|") + stl);
  EXPECT_EQ(row(*solid_export_choice("mesh", true, "g")),
            std::string("Export Mesh Solidification|g_mesh_inversion.stl|") + stl);
  // The inversion flag changes the mesh name above but not the faceted one.
  EXPECT_EQ(row(*solid_export_choice("faceted", true, "g")),
            "Export Faceted Solid|g_faceted_solid.step|Faceted Solid STEP (*.step *.stp)|.step,.stp|.step");
  EXPECT_EQ(row(*solid_export_choice("nurbs_surface_solid", false, "g")),
            "Export NURBS Surface + Solid|g_nurbs_solid.step|NURBS Solid STEP (*.step *.stp)|.step,.stp|.step");
  // A surface alone is no solid, and keys are matched with their letter case, so both give no
  // choice.
  EXPECT_FALSE(solid_export_choice("nurbs_surface", false, "g"));
  EXPECT_FALSE(solid_export_choice("Mesh", false, "g"));
  EXPECT_EQ(row(nurbs_surface_export_choice("g")),
            "Export NURBS Surface|g_nurbs_surface.step|NURBS Surface STEP (*.step *.stp)|.step,.stp|.step");
  // The part number is used as given and counts from 1, unlike the index passed to
  // _export_solid_component.
  EXPECT_EQ(row(inversion_part_export_choice(false, 3, "g")),
            std::string("Export Inversion Part 3|g_mesh_inversion_part_3.stl|") + stl);
  EXPECT_EQ(row(inversion_part_export_choice(true, 1, "g")),
            "Export Inversion Part 1|g_nurbs_inversion_part_1.step|NURBS Solid STEP (*.step *.stp)|.step,.stp|.step");
  // Without a file the screenshot stem is "vgr_view", not the "surface" that export_source_stem
  // gives.
  EXPECT_EQ(row(screenshot_export_choice(std::nullopt)), "Screenshot|vgr_view_view.png|PNG image (*.png)|.png|.png");
  EXPECT_EQ(row(screenshot_export_choice(QString("/d/schwarz_p.lqx"))),
            "Screenshot|schwarz_p_view.png|PNG image (*.png)|.png|.png");
}

TEST(ExportNamesTest, LargeStlQuestionNamesTrianglesAndBytes) {
  // 100,000 triangles in 6 x 6 x 6 cells.
  const std::uint64_t triangles = 100000ull * 216ull;
  EXPECT_EQ(84 + 50 * triangles, 1080000084ull);
  // One cell needs 5,000,084 bytes and stays below the limit; the 216 cells pass it.
  EXPECT_GE(84 + 50 * triangles, LARGE_STL_EXPORT_BYTES);
  EXPECT_LT(84 + 50 * 100000ull, LARGE_STL_EXPORT_BYTES);
  // 1,080,000,084 bytes divided by 1024^3 is about 1.006, shown as 1.0 GiB.
  EXPECT_EQ(large_stl_question(triangles, 84 + 50 * triangles).toStdString(),
            "The current model STL will contain approximately 21,600,000 triangles and use approximately 1.0 GiB. "
            "Continue?");
}

}  // namespace
}  // namespace vgr_app
