/*
 * Pins the wording of the processing report and of the minimal-surface section. Records written by
 * hand stand in for the results of a run, so nothing is smoothed here: a test fills
 * smoothing_info, and s_mesh where counts matter, then formats the surface. Complete texts are
 * compared where the layout counts, single lines where one key is of interest. The minimal-surface
 * section is formatted from a record alone, without a surface.
 */
#include "vgr_app/documents/reporting.hpp"

#include <gtest/gtest.h>

#include "tests/vgr_app/square_surface.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_app {
namespace {

vgr_v2::TPS square_surface() { return testing_surfaces::square_surface("s"); }

// A smoothed mesh of the given size; only its counts are reported.
vgr_v2::TriangleMesh mesh_of(int vertices, int faces) {
  vgr_v2::TriangleMesh mesh;
  // Zero-filled: the vertices coincide and the faces are degenerate, so this mesh is fit for
  // counting but not for geometry.
  mesh.vertices = vgr_v2::Points::Zero(vertices, 3);
  mesh.faces = vgr_v2::Indices::Zero(faces, 3);
  return mesh;
}

TEST(ReportingTest, StopReasonTexts) {
  EXPECT_EQ(stop_reason_text(""), "not specified");
  EXPECT_EQ(stop_reason_text("curvature_converged"), "minimum mean |H| reached");
  EXPECT_EQ(stop_reason_text("safety_limit"), "safety limit reached");
  // An unlisted code is passed through unchanged, so a reason without a text of its own still
  // reaches the reader.
  EXPECT_EQ(stop_reason_text("something_new"), "something_new");
}

TEST(ReportingTest, ReportBeforeSmoothingEndsInProgress) {
  const vgr_v2::TPS surface = square_surface();
  // The smoothing duration is left out, and without a record the report stops after the loading
  // times. Seconds get three decimals: 0.01234 becomes 0.012.
  EXPECT_EQ(format_processing_report(surface, 0.01234, 1.5),
            "LOADING\nLQX parsing: 0.012 s\nPeriodic centering for preview: 1.500 s\n\nSMOOTHING\nIn progress\u2026");
}

TEST(ReportingTest, FullReport) {
  vgr_v2::TPS surface = square_surface();
  // There is no `mean_reduction_steps` key, so that line falls back to `accepted_steps` and prints
  // 42; the 3 relief steps are not subtracted. Curvatures keep eight significant digits and drop
  // trailing zeros: 0.123456789012 gives 0.12345679, and 2.0 gives 2.
  surface.smoothing_info = {
      {"initial_absolute_mean_curvature", 0.123456789012},
      {"final_absolute_mean_curvature", 0.01},
      {"initial_rms_curvature", 2.0},
      {"final_rms_curvature", 1.0 / 3.0},
      {"accepted_steps", 42},
      {"faceting_relief_steps", 3},
      {"subdivisions", 1},
      {"local_refinement_accepted", true},
      {"stop_reason", "curvature_converged"},
      {"all_periodic_edges_manifold", true},
      {"output_clipped_to_centered_cell", true},
  };
  // The final counts come from this mesh, not from the record, and are large enough to show the
  // grouping: 1234567 prints as 1,234,567.
  surface.s_mesh = mesh_of(12345, 1234567);
  EXPECT_EQ(format_processing_report(surface, 0.5, 0.25, 12.3456),
            "LOADING\n"
            "LQX parsing: 0.500 s\n"
            "Periodic centering for preview: 0.250 s\n"
            "\n"
            "SMOOTHING\n"
            "Duration: 12.346 s\n"
            "Mean |H|: 0.12345679 \u2192 0.01\n"
            "RMS curvature: 2 \u2192 0.33333333\n"
            "Accepted steps: 42\n"
            "Mean-reduction steps: 42\n"
            "Faceting-relief steps: 3\n"
            "Subdivision levels: 1\n"
            "Local refinement: accepted\n"
            "Stop reason: minimum mean |H| reached\n"
            "Final mesh: 12,345 vertices / 1,234,567 triangles\n"
            "\n"
            "VALIDATION\n"
            "Periodic edges: manifold and consistent\n"
            "Output bounds: centered unit cell");
}

// A record with keys missing, a refused refinement and an unknown stop reason.
TEST(ReportingTest, IncompleteRecord) {
  struct Case {
    vgr_v2::Record info;
    const char* expected_line;
  };
  // Each row holds just the keys its line depends on. A null `stop_reason` makes the record
  // non-null yet uninformative, which brings out the defaults for the other lines. Where both step
  // counts are present, `mean_reduction_steps` wins: 5 is printed, not 7.
  const Case cases[] = {
      {{{"local_refinement_skip_reason", "face_limit"}}, "Local refinement: triangle safety limit reached"},
      {{{"local_refinement_skip_reason", "unlisted"}}, "Local refinement: not required"},
      {{{"stop_reason", "brand_new"}}, "Stop reason: brand_new"},
      {{{"stop_reason", ""}}, "Stop reason: not specified"},
      {{{"accepted_steps", 7}, {"mean_reduction_steps", 5}}, "Mean-reduction steps: 5"},
      {{{"unmatched_periodic_edges", 4}}, "Periodic edges: unmatched: 4"},
      {{{"stop_reason", nullptr}}, "Output bounds: outside the centered unit cell"},
      {{{"stop_reason", nullptr}}, "Final mesh: unavailable"},
      {{{"stop_reason", nullptr}}, "Mean |H|: 0 \u2192 0"},
      {{{"stop_reason", nullptr}}, "Duration: 0.000 s"},
  };
  for (const Case& c : cases) {
    vgr_v2::TPS surface = square_surface();
    surface.smoothing_info = c.info;
    const std::string report = format_processing_report(surface, 0.0, 0.0);
    // Newlines around both strings force a match on a whole line, the first and last included.
    // Without them, "Mean-reduction steps: 5" would also be found in a line ending in 50.
    EXPECT_NE(("\n" + report + "\n").find("\n" + std::string(c.expected_line) + "\n"), std::string::npos)
        << c.expected_line << "\n" << report;
  }
}

TEST(ReportingTest, MinimalSurfaceSection) {
  vgr_v2::Record record;
  record["iterations"] = 7;
  record["area_before"] = 234.657;
  record["area_after"] = 234.537;
  record["max_absolute_curvature_before"] = 0.045;
  record["max_absolute_curvature_after"] = 0.016;
  record["unmatched_periodic_edges"] = 0;
  record["elapsed_seconds"] = 1.25;
  record["stop_reason"] = "area_converged";
  // The record has no mean curvature or volume keys, so those values print as 0. The text starts
  // with two newlines, which leave a blank line when it is appended to a report.
  EXPECT_EQ(format_minimal_surface_section(record),
            "\n\nMINIMAL SURFACE\nDuration: 1.250 s\nArea: 234.657 \u2192 234.537\nMean |H|: 0 \u2192 0\n"
            "Max |H|: 0.045 \u2192 0.016\nVolume difference: 0\nIterations: 7\n"
            "Stop reason: area change below tolerance\nPeriodic edges: manifold and consistent");
  // The remaining keys stay as they were; a nonzero count replaces the manifold wording with the
  // number of unmatched edges.
  record["unmatched_periodic_edges"] = 3;
  record["stop_reason"] = "something_new";
  const std::string text = format_minimal_surface_section(record);
  EXPECT_NE(text.find("Stop reason: something_new"), std::string::npos) << text;
  EXPECT_NE(text.find("Periodic edges: unmatched: 3"), std::string::npos) << text;
}

}  // namespace
}  // namespace vgr_app
