// The minimal-surface refinement: a flat plane stays flat, a wavy sheet
// relaxes to a plane, the cubic samples reach the exact areas of their
// minimal surfaces, and topology, seams and patch labels are kept.
#include "vgr_v2/minimal_surface.hpp"

#include <gtest/gtest.h>

#include <Eigen/LU>

#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "tests/vgr_v2/smoothing_fixtures.hpp"
#include "vgr_v2/minimal_surface_report.hpp"
#include "vgr_v2/parser.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_v2 {
namespace {

// Tests join sample file names onto this directory, so those that parse a sample need the files to
// be present there.
const std::filesystem::path SAMPLES = VGR_SAMPLES_DIR;

// Counts the faces carrying each patch label. A mesh without labels gives an empty map, and two
// empty maps compare equal, so a caller must check that the map is filled before a comparison
// means anything.
std::map<std::int64_t, std::int64_t> label_histogram(const PeriodicMesh& mesh) {
  std::map<std::int64_t, std::int64_t> counts;
  if (!mesh.face_regions) return counts;
  for (Eigen::Index f = 0; f < mesh.face_regions->size(); ++f) ++counts[(*mesh.face_regions)(f)];
  return counts;
}

// Column 2 holds fractional z, so the result is a share of the cell's height and 0 means flat.
// Heights are not wrapped: a sheet straddling a cell face could show a spread near 1, which is why
// the sheets used here lie around z = 0.5.
double fractional_height_spread(const PeriodicMesh& mesh) {
  const auto z = mesh.master_vertices.col(2);
  return z.maxCoeff() - z.minCoeff();
}

// The flat sheet runs first because its final area is the reference for the wavy one; both use the
// same options, so the two runs differ only in the starting shape.
TEST(MinimalSurface, FlatPlaneStaysFlatAndAWavySheetRelaxesToAPlane) {
  MinimalSurfaceOptions options;
  options.target_faces = 2000;
  options.max_iterations = 100;
  const PeriodicMesh flat = PeriodicMesh::from_surface(testing::wavy_sheet(8, 0.0));
  const MinimalSurfaceResult kept = refine_minimal_surface(flat, options);
  // The run has to stop because the area settled, not because the 100 iterations ran out.
  EXPECT_EQ(kept.record["stop_reason"], "area_converged");
  EXPECT_LT(fractional_height_spread(kept.periodic), 1e-12);
  // One vertex is enough here, since the spread checked above puts all the others at the same
  // height.
  EXPECT_NEAR(kept.periodic.master_vertices(0, 2), 0.5, 1e-12);
  EXPECT_NEAR(kept.record["area_after"].get<double>(), kept.record["area_before"].get<double>(),
              1e-12 * kept.record["area_before"].get<double>());

  // The volume below the sheet is held, so the plane it relaxes to is at its
  // mean height.
  const PeriodicMesh wavy = PeriodicMesh::from_surface(testing::wavy_sheet(8, 0.05));
  const MinimalSurfaceResult relaxed = refine_minimal_surface(wavy, options);
  EXPECT_EQ(relaxed.record["stop_reason"], "area_converged");
  EXPECT_LT(fractional_height_spread(relaxed.periodic), 1e-4);
  EXPECT_LT(relaxed.record["max_absolute_curvature_after"].get<double>(),
            1e-3 * relaxed.record["max_absolute_curvature_before"].get<double>());
  // Both planes span the same cell, so once the waves are gone the areas must agree.
  EXPECT_NEAR(relaxed.record["area_after"].get<double>(), kept.record["area_after"].get<double>(),
              1e-6 * kept.record["area_after"].get<double>());
  EXPECT_LT(std::abs(relaxed.record["volume_difference"].get<double>()), 1e-9);
  EXPECT_NEAR(relaxed.periodic.master_vertices.col(2).mean(), 0.5, 1e-4);
}

// Volume is base area times height, so a change of share * cell_volume moves a flat sheet by that
// share in fractional z: 0.03 takes the mean from 0.5 to 0.47 or 0.53. Both signs are tried.
TEST(MinimalSurface, ARequestedVolumeChangeMovesTheRelaxedSheetAndIsHeld) {
  const PeriodicMesh wavy = PeriodicMesh::from_surface(testing::wavy_sheet(8, 0.05));
  const double cell_volume = std::abs(wavy.cell_matrix.determinant());
  for (const double share : {0.03, -0.03}) {
    MinimalSurfaceOptions options;
    options.target_faces = 2000;
    options.max_iterations = 100;
    options.volume_change = share * cell_volume;
    const MinimalSurfaceResult result = refine_minimal_surface(wavy, options);
    const Record& record = result.record;
    EXPECT_NEAR(record["volume_difference"].get<double>(), options.volume_change, 1e-6 * cell_volume)
        << record.dump();
    // A plane again, moved by the requested share of the cell's height.
    EXPECT_EQ(record["stop_reason"], "area_converged");
    EXPECT_LT(fractional_height_spread(result.periodic), 1e-4);
    // Absolute values compare only the distance moved; which side the sheet goes to is left open.
    EXPECT_NEAR(std::abs(result.periodic.master_vertices.col(2).mean() - 0.5), std::abs(share), 1e-4);
    EXPECT_EQ(record["euler_characteristic_after"], record["euler_characteristic_before"]);
    EXPECT_EQ(record["unmatched_periodic_edges"], 0);
  }
}

// Exact areas per cubic cell of edge a (in units of a^2).
struct CubicCase {
  const char* file;
  // Multiplied by a^2 in the test: 2.345107 with a = 10 gives 234.5107.
  double exact_area;
};

class CubicSample : public ::testing::TestWithParam<CubicCase> {};

// Parses a sample, smooths it, refines it and compares the result with the exact area and with the
// state before. Smoothing must come first, because the refinement and the checks below read the
// smoothed periodic arrays.
TEST_P(CubicSample, ReachesTheExactAreaWithTopologySeamsAndLabelsKept) {
  const CubicCase& c = GetParam();
  Parser parser((SAMPLES / c.file).string());
  // A reference into the parser's own list, so the parser must outlive it.
  TPS& surface = parser.surfaces.at(0);
  surface.smooth();
  // This and the next line take copies, not references; a refinement that wrote into the surface
  // would otherwise change both sides of the final comparison.
  const Record smoothing_before = surface.smoothing_info;
  const Points masters_before = *surface._smoothed_periodic_vertices;
  const MinimalSurfaceResult result = refine_minimal_surface(surface);
  const Record& record = result.record;
  const double exact = c.exact_area * 100.0;  // a = 10
  // Kept signed: the smoothed surface is expected to have more area than the minimal one. A
  // negative value would make the second bound below impossible to meet.
  const double error_before = record["area_before"].get<double>() / exact - 1.0;
  const double error_after = record["area_after"].get<double>() / exact - 1.0;
  EXPECT_LT(std::abs(error_after), 2.5e-4) << record.dump();
  // This bound is the stricter one only when the starting error is below 0.001; from 0.0008, for
  // example, it demands less than 0.0002.
  EXPECT_LT(std::abs(error_after), 0.25 * error_before) << record.dump();
  EXPECT_LT(record["mean_absolute_curvature_after"].get<double>(),
            0.8 * record["mean_absolute_curvature_before"].get<double>());
  // No spike is left where the ring layout gave badly shaped triangles.
  EXPECT_LT(record["max_absolute_curvature_after"].get<double>(),
            0.35 * record["max_absolute_curvature_before"].get<double>())
      << record.dump();
  // Area times edge length gives the volume scale: for 234.5107 the limit is about 0.0023 in a
  // cell of volume 1000.
  EXPECT_LT(std::abs(record["volume_difference"].get<double>()), 1e-6 * exact * 10.0);
  EXPECT_EQ(record["euler_characteristic_after"], record["euler_characteristic_before"]);
  EXPECT_EQ(record["unmatched_periodic_edges"], 0);
  EXPECT_GT(result.mesh.face_count(), 0);
  EXPECT_EQ(result.mesh.point_data.at("absolute_mean_curvature").size(), result.mesh.vertex_count());

  // Every patch keeps its faces (four children per uniform subdivision).
  const PeriodicMesh input(*surface._smoothed_periodic_vertices, *surface._smoothed_periodic_faces,
                           *surface._smoothed_periodic_shifts, surface.ocs, surface._smoothed_periodic_regions);
  auto expected = label_histogram(input);
  ASSERT_FALSE(expected.empty());
  // Each level turns one face into four, so n levels give 4^n = 1 << 2n: two levels multiply every
  // patch's count by 16.
  const auto factor = std::int64_t{1} << (2 * record["subdivisions"].get<int>());
  for (auto& [label, count] : expected) count *= factor;
  EXPECT_EQ(label_histogram(result.periodic), expected);

  // The smoothing's own results are left as they were.
  EXPECT_EQ(surface.smoothing_info, smoothing_before);
  EXPECT_EQ(*surface._smoothed_periodic_vertices, masters_before);
}

// Test names may hold only letters, digits and underscores, so the stem is used: "schwarz_p.lqx"
// becomes schwarz_p.
INSTANTIATE_TEST_SUITE_P(MinimalSurface, CubicSample,
                         ::testing::Values(CubicCase{"schwarz_p.lqx", 2.345107}, CubicCase{"schwarz_d.lqx", 3.837785},
                                           CubicCase{"gyroid.lqx", 3.091444}),
                         [](const auto& info) { return std::filesystem::path(info.param.file).stem().string(); });

// A sampled gyroid is slightly off the balanced volume its minimal surface
// has; held at that volume, the refinement ends on a surface of small
// constant mean curvature. With the volume free it moves towards the
// balance and the mean curvature falls further.
TEST(MinimalSurface, AFreeVolumeMovesTowardsZeroMeanCurvature) {
  Parser parser((SAMPLES / "gyroid.lqx").string());
  TPS& surface = parser.surfaces.at(0);
  surface.smooth();
  // Default options hold the volume; the second run changes free_volume alone, so the drop in
  // curvature comes from that.
  const MinimalSurfaceResult held = refine_minimal_surface(surface);
  MinimalSurfaceOptions options;
  options.free_volume = true;
  const MinimalSurfaceResult freed = refine_minimal_surface(surface, options);
  const Record& record = freed.record;
  EXPECT_LT(record["mean_absolute_curvature_after"].get<double>(),
            0.9 * held.record["mean_absolute_curvature_after"].get<double>())
      << record.dump() << held.record.dump();
  // Shows that the volume really moved: by more than 1e-4 of the cell volume, which is 0.1 for an
  // edge of 10.
  EXPECT_GT(std::abs(record["volume_difference"].get<double>()), 1e-4 * std::abs(surface.ocs.determinant()));
  EXPECT_LT(std::abs(record["area_after"].get<double>() / (3.091444 * 100.0) - 1.0), 2.5e-4) << record.dump();
  EXPECT_EQ(record["euler_characteristic_after"], record["euler_characteristic_before"]);
  EXPECT_EQ(record["unmatched_periodic_edges"], 0);
}

// Splitting the faces whose facets miss the most area after the uniform
// levels brings the balanced P surface closer to its exact area than the
// uniform mesh does, with its topology, seams and every patch kept (a patch
// only gains faces).
TEST(MinimalSurface, SplitRunsReduceTheAreaErrorAndKeepTopologySeamsAndPatches) {
  Parser parser((SAMPLES / "schwarz_p.lqx").string());
  TPS& surface = parser.surfaces.at(0);
  surface.smooth();
  MinimalSurfaceOptions options;
  options.free_volume = true;
  const MinimalSurfaceResult uniform = refine_minimal_surface(surface, options);
  // The same options object is reused, so the volume stays free in both runs and only the face
  // budget differs.
  options.adaptive_faces = 2 * options.target_faces;
  const MinimalSurfaceResult split = refine_minimal_surface(surface, options);
  const Record& record = split.record;
  const double exact = 2.345107 * 100.0;
  const double uniform_error = std::abs(uniform.record["area_after"].get<double>() / exact - 1.0);
  const double split_error = std::abs(record["area_after"].get<double>() / exact - 1.0);
  EXPECT_LT(split_error, 0.8 * uniform_error) << record.dump() << uniform.record.dump();
  // With the next check this shows that splitting took place and stayed within the budget.
  EXPECT_GT(record["working_faces"].get<std::int64_t>(), uniform.record["working_faces"].get<std::int64_t>());
  EXPECT_LE(record["working_faces"].get<std::int64_t>(), options.adaptive_faces);
  EXPECT_LT(record["max_absolute_curvature_after"].get<double>(),
            0.35 * record["max_absolute_curvature_before"].get<double>())
      << record.dump();
  EXPECT_EQ(record["euler_characteristic_after"], record["euler_characteristic_before"]);
  EXPECT_EQ(record["unmatched_periodic_edges"], 0);
  const auto uniform_labels = label_histogram(uniform.periodic);
  const auto split_labels = label_histogram(split.periodic);
  // Equal sizes together with the lookups below mean that no patch is lost and no new label
  // appears.
  ASSERT_EQ(split_labels.size(), uniform_labels.size());
  for (const auto& [label, count] : uniform_labels) {
    ASSERT_TRUE(split_labels.contains(label)) << label;
    // A lower bound rather than an equality, because splits add faces unevenly among the patches.
    EXPECT_GE(split_labels.at(label), count) << label;
  }
}

TEST(MinimalSurface, CancellationInvalidOptionsAndUnsmoothedSurfaces) {
  const PeriodicMesh wavy = PeriodicMesh::from_surface(testing::wavy_sheet(6, 0.05));
  int asked = 0;
  // The callback answers false three times and true on the fourth call. The count of 4 checked
  // next shows that the run asks no more once it has been told to stop.
  EXPECT_THROW(refine_minimal_surface(wavy, {}, {}, [&] { return ++asked > 3; }), Interrupted);
  EXPECT_EQ(asked, 4);

  MinimalSurfaceOptions bad;
  bad.area_tolerance = 0.0;
  EXPECT_THROW(refine_minimal_surface(wavy, bad), std::invalid_argument);
  // Options are reset before each case, so that a single bad field must cause the exception.
  bad = {};
  bad.target_faces = -1;
  EXPECT_THROW(refine_minimal_surface(wavy, bad), std::invalid_argument);
  bad = {};
  // NaN compares false with every number, so a check such as value < limit would let it through.
  bad.volume_change = std::nan("");
  EXPECT_THROW(refine_minimal_surface(wavy, bad), std::invalid_argument);
  bad = {};
  bad.adaptive_faces = -1;
  EXPECT_THROW(refine_minimal_surface(wavy, bad), std::invalid_argument);

  // The overload taking a TPS needs smoothed data, so it must refuse this sheet, although the mesh
  // overload accepts unsmoothed sheets converted by from_surface.
  const TPS unsmoothed = testing::wavy_sheet(4, 0.05);
  EXPECT_THROW(refine_minimal_surface(unsmoothed), std::invalid_argument);
}

// The record is filled by hand with a few keys only, so the formatter must also cope with the
// absent ones.
TEST(MinimalSurface, ReportTextNamesTheFiguresAndTheStopReason) {
  Record record;
  record["iterations"] = 12;
  record["area_before"] = 235.0;
  record["area_after"] = 234.5;
  record["unmatched_periodic_edges"] = 2;
  record["stop_reason"] = "area_converged";
  const std::string text = format_minimal_surface_report(record);
  EXPECT_NE(text.find("Итераций: 12"), std::string::npos) << text;
  // The number format drops trailing zeros: 235.0 is written as 235.
  EXPECT_NE(text.find("Площадь: 235 -> 234.5"), std::string::npos) << text;
  EXPECT_NE(text.find("несогласованных — 2"), std::string::npos) << text;
  EXPECT_NE(text.find("Остановка: изменение площади ниже допуска"), std::string::npos) << text;
  // An empty record must still give a report, with a fallback phrase for the stop reason instead
  // of an exception.
  EXPECT_NE(format_minimal_surface_report(Record::object()).find("Остановка: не указана"), std::string::npos);
}

}  // namespace
}  // namespace vgr_v2
