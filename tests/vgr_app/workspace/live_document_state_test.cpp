// Clearing the structure-bound part of the live document state.
#include "vgr_app/workspace/live_document_state.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives a live document state non-default values, clears its structure, and checks which fields
// were reset and which kept their values. `square_surface` supplies a minimal surface, one ring of
// four points in a right-angled 10 × 10 × 10 cell, used both as the document's only entry and as
// the live surface. What is bound to the structure must be null or empty afterwards, while what
// describes the file must still equal what was set before the call.
vgr_v2::TPS square_surface() {
  vgr_v2::Points ring(4, 3);
  ring << -0.25, -0.25, 0.0, 0.25, -0.25, 0.0, 0.25, 0.25, 0.0, -0.25, 0.25, 0.0;
  return vgr_v2::TPS("test.lqx", "s", "1", {10.0, 10.0, 10.0}, {90.0, 90.0, 90.0}, {ring});
}

}  // namespace

TEST(LiveDocumentState, ClearStructureKeepsTheFileAndForgetsTheStructure) {
  vgr_app::LiveDocumentState state;
  // One empty mesh accompanies the one surface; nothing here looks at its geometry.
  const auto document = std::make_shared<vgr_app::SurfaceDocument>(std::vector<vgr_v2::TPS>{square_surface()},
                                                                   std::vector<vgr_v2::TriangleMesh>{{}});
  const auto mesh = std::make_shared<const vgr_v2::TriangleMesh>();
  state.document = document;
  state.surface = std::make_shared<vgr_v2::TPS>(square_surface());
  state.source_display_mesh = mesh;
  state.smoothed_display_mesh = mesh;
  state.cell_display_mesh = mesh;
  state.current_cell_matrix = vgr_v2::CellMatrix::Identity();
  const auto points = std::make_shared<const vgr_v2::Points>(vgr_v2::Points::Zero(1, 3));
  const auto faces = std::make_shared<const vgr_v2::Indices>();
  state.source_fractional = points;
  state.source_faces = faces;
  state.smoothed_fractional = points;
  state.smoothed_faces = faces;
  state.cell_fractional = points;
  state.cell_faces = faces;
  state.baseline_curvature_metrics = std::pair{1.0, 2.0};
  state.current_absolute_mean_curvature = 3.0;
  state.current_rms_curvature = 4.0;
  state.surface_count = 3;
  state.parse_seconds = 0.5;
  state.centering_seconds = 0.25;
  state.smoothing_seconds = 1.5;
  state.processing_report_text = "report";
  // Differs from a default `TranslationState`, so the comparison after the clear cannot pass
  // unless the tiling was really reset.
  state.translation_state.counts = {2, 1, 1};

  state.clear_structure();

  EXPECT_EQ(state.surface, nullptr);
  EXPECT_EQ(state.source_display_mesh, nullptr);
  EXPECT_EQ(state.smoothed_display_mesh, nullptr);
  EXPECT_EQ(state.cell_display_mesh, nullptr);
  EXPECT_FALSE(state.current_cell_matrix);
  // The `||` makes the check fail if either pointer of the pair was left behind.
  EXPECT_FALSE(state.source_fractional || state.source_faces);
  EXPECT_FALSE(state.smoothed_fractional || state.smoothed_faces);
  EXPECT_FALSE(state.cell_fractional || state.cell_faces);
  EXPECT_FALSE(state.baseline_curvature_metrics);
  EXPECT_FALSE(state.current_absolute_mean_curvature || state.current_rms_curvature);
  EXPECT_EQ(state.translation_state, vgr_app::TranslationState{});

  // The file's own data survive: the next structure is shown from them.
  EXPECT_EQ(state.document, document);
  EXPECT_EQ(state.surface_count, 3);
  EXPECT_EQ(state.parse_seconds, 0.5);
  EXPECT_EQ(state.centering_seconds, 0.25);
  EXPECT_EQ(state.smoothing_seconds, 1.5);
  EXPECT_EQ(state.processing_report_text, "report");
}
