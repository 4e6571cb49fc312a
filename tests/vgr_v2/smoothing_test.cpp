/*
 * Tests smoothing from its parts up to the whole run. Curvature and error scores are compared with
 * values worked out by hand, then the choice of faces from those scores, the weights spread around
 * the chosen faces, and the schedule of subdivisions and progress. After that one level is
 * optimized alone, and finally whole surfaces are smoothed and their records, output meshes and
 * progress calls examined. The surfaces come from the fixtures: an octahedron with known
 * curvature, a sheet that is wavy or flat, and a polyhedron of flat squares.
 */
#include "vgr_v2/smoothing.hpp"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "smoothing_fixtures.hpp"
#include "vgr_v2/curvature_measure.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_v2 {
namespace {

// The expected numbers fit together as |H| = |laplacian| / (4 x area): (8 / sqrt(3)) r divided by
// 4 x (2 sqrt(3) / 3) r^2 is 1 / r. A change of scale in the weights or areas therefore shows up
// in the parts as well as in the curvature.
TEST(CurvatureMeasure, RegularOctahedronHasCurvatureOneOverRadius) {
  const double r = 1.5;
  const PeriodicMesh mesh = testing::octahedron(r, 10.0);
  const CurvatureAndError m = _curvature_and_error(mesh);
  // Every edge has two opposite 60 degree angles, weight 2 / sqrt(3); the
  // four edge vectors of a vertex add up to -4 p.
  const double sqrt3 = std::sqrt(3.0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(m.vertex_curvature(i), 1.0 / r, 1e-12);
    EXPECT_NEAR(m.weight_sum(i), 8.0 / sqrt3, 1e-12);
    // Eight equilateral faces of edge r sqrt(2) have a total area of 4 sqrt(3) r^2, and symmetry
    // gives each of the six vertices a sixth of it.
    EXPECT_NEAR(m.vertex_area(i), 2.0 * sqrt3 / 3.0 * r * r, 1e-12);
    const Eigen::RowVector3d centre(5.0, 5.0, 5.0);
    // Master vertices are stored as fractions of the cell, so the cell edge 10 turns them into
    // lengths. Subtracting the centre leaves a vector of length r.
    const Eigen::RowVector3d p = mesh.master_vertices.row(i) * 10.0 - centre;
    const Eigen::RowVector3d expected = -4.0 * (2.0 / sqrt3) * p;
    EXPECT_NEAR((m.laplacian.row(i) - expected).norm(), 0.0, 1e-12);
  }
  EXPECT_NEAR(m.mean_absolute_curvature, 1.0 / r, 1e-12);
  EXPECT_NEAR(m.rms_curvature, 1.0 / r, 1e-12);
  // Neighbouring normals meet at cos = 1/3: jump 2/3 on every edge.
  EXPECT_NEAR(m.normal_jump_rms, std::sqrt(4.0 / 3.0), 1e-12);
  // The eight equal scores add up to 2, so face scores are not normalised to a sum of one; the
  // selection has to compare them with their own total.
  for (int f = 0; f < 8; ++f) EXPECT_NEAR(m.face_score(f), 0.25, 1e-12);
}

TEST(CurvatureMeasure, PeriodicPlaneIsFlatAndHasNoError) {
  const PeriodicMesh sheet = PeriodicMesh::from_surface(testing::wavy_sheet(4, 0.0));
  const CurvatureAndError m = _curvature_and_error(sheet);
  // There is one value per master vertex, not one per periodic copy, so vertices on the cell
  // border are counted once.
  EXPECT_EQ(m.vertex_curvature.size(), sheet.master_count());
  EXPECT_LT(m.vertex_curvature.cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_LT(m.mean_absolute_curvature, 1e-12);
  // The limit is looser than the others because the jump is a square root: an error of 1e-16 in a
  // cosine already shows as about 1e-8.
  EXPECT_LT(m.normal_jump_rms, 1e-7);
  EXPECT_GT(m.vertex_area.minCoeff(), 0.0);
  // The plane's area is the cell's a x b face.
  const double ab = sheet.cell_matrix.row(0).cross(sheet.cell_matrix.row(1)).norm();
  EXPECT_NEAR(m.vertex_area.sum(), ab, 1e-9 * ab);
}

TEST(CurvatureMeasure, DegenerateFaceContributesNoWeights) {
  PeriodicMesh mesh = testing::octahedron(1.0, 10.0);
  // A zero-area sliver along an existing edge.
  mesh.faces.conservativeResize(9, 3);
  // conservativeResize keeps the first eight faces but leaves the new row unset, so it must be
  // filled before the mesh is measured. Using vertex 0 twice makes the area exactly zero.
  mesh.faces.row(8) << 0, 2, 0;
  // Shifts need one row per face. The octahedron does not cross the cell border, so zeros remain
  // right for the old faces too.
  mesh.face_shifts = FaceShifts::Zero(9, 9);
  const CurvatureAndError with = _curvature_and_error(mesh);
  const CurvatureAndError without = _curvature_and_error(testing::octahedron(1.0, 10.0));
  EXPECT_TRUE(with.laplacian.isApprox(without.laplacian, 1e-15));
  EXPECT_TRUE(with.weight_sum.isApprox(without.weight_sum, 1e-15));
  // The sliver must score a plain zero; a NaN from its zero area would spread into sums over the
  // faces.
  EXPECT_DOUBLE_EQ(with.face_score(8), 0.0);
}

TEST(SelectErrorFaces, CutoffTiesAndDegenerateScores) {
  // The fraction is the share of the total score that the chosen faces must reach, taken from the
  // largest score down. For 0.5, 0.1, 0.4 and fraction 0.8 the running sum goes 0.5, 0.9, so the
  // cutoff is 0.4 and faces 0 and 2 are chosen. Expected indexes are in ascending face order, not
  // in order of score.
  struct Case {
    std::vector<double> scores;
    double fraction;
    std::vector<std::int64_t> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {{0.1, 0.3, 0.3, 0.3}, 0.5, {1, 2, 3}},       // ties with the cutoff all count
      {{0.5, 0.1, 0.4}, 0.5, {0}},                  // the first score already reaches half
      {{0.5, 0.1, 0.4}, 0.8, {0, 2}},
      {{0.5, 0.25, 0.25}, 1.0, {0, 1, 2}},          // everything
      {{nan, 1.0, inf, -inf}, 0.8, {1}},            // non-finite scores are 0
      {{0.0, 0.0}, 0.8, {}},                        // no error at all
      {{}, 0.8, {}},
      {{1.0, 1.0 - 1e-15, 0.5}, 0.3, {0, 1}},       // within 64 eps of the cutoff
  };
  for (const auto& c : cases) {
    const Vector scores = Eigen::Map<const Vector>(c.scores.data(), static_cast<Eigen::Index>(c.scores.size()));
    EXPECT_EQ(_select_error_faces(scores, c.fraction), c.expected) << "fraction " << c.fraction;
  }
}

// The bucketed cut against the plain definition: sort, running sum, cutoff.
std::vector<std::int64_t> sorted_selection(const std::vector<double>& scores, double fraction) {
  double total = 0.0;
  for (const double s : scores) total += s;
  // This also returns for an empty list, whose sum is 0, before descending.back() is called below.
  if (total <= EPS) return {};
  std::vector<double> descending = scores;
  std::sort(descending.begin(), descending.end(), std::greater<>());
  // The smallest score is the starting cutoff because the two sums add in different orders. With
  // fraction 1.0 rounding can leave the running sum just under the total, and then the loop ends
  // without a hit and everything must be selected.
  double running = 0.0, cutoff = descending.back();
  for (const double s : descending) {
    running += s;
    if (running >= fraction * total) {
      cutoff = s;
      break;
    }
  }
  std::vector<std::int64_t> selected;
  for (std::size_t f = 0; f < scores.size(); ++f) {
    // The tolerance is absolute for cutoffs up to 1 and relative above that, so scores that differ
    // only by rounding are chosen together.
    if (scores[f] >= cutoff - 64 * EPS * std::max(1.0, std::fabs(cutoff))) selected.push_back(std::int64_t(f));
  }
  return selected;
}

TEST(SelectErrorFaces, SameCutAsTheSortedRunningSum) {
  std::mt19937_64 random(12);
  // The median is exp(-8), about 0.0003, and the wide spread puts scores many orders of magnitude
  // apart, which tests the bucketing over a long range. The fixed seed above repeats the same
  // trials on each run with the same library.
  std::lognormal_distribution<double> spread(-8.0, 3.0);
  for (int trial = 0; trial < 60; ++trial) {
    const std::size_t n = 1 + random() % 5000;
    std::vector<double> scores(n);
    for (auto& s : scores) s = spread(random);
    // Ties, zeros and a few exact copies of the largest scores.
    for (std::size_t i = 0; i < n / 10; ++i) scores[random() % n] = 0.0;
    // Copies are made after the zeros, so a zero may be copied as well. For n below 20 this loop
    // does nothing.
    for (std::size_t i = 0; i < n / 20; ++i) scores[random() % n] = scores[random() % n];
    if (trial % 3 == 0) {
      for (auto& s : scores) s = std::round(s * 1e6) / 1e6;  // few distinct values
    }
    const Vector v = Eigen::Map<const Vector>(scores.data(), static_cast<Eigen::Index>(n));
    // The ends of the range matter most: 1e-9 is reached by the largest score alone, since with at
    // most 5000 scores it holds at least 1/5000 of the total, while 1.0 depends on how the last
    // additions round.
    for (const double fraction : {0.8, 1.0, 0.3, 1e-9}) {
      EXPECT_EQ(_select_error_faces(v, fraction), sorted_selection(scores, fraction))
          << "trial " << trial << " fraction " << fraction;
    }
  }
  // Sums that meet the target exactly: the exact running sum decides.
  const std::vector<double> quarters(8, 0.25);
  // Quarters add without rounding, so a target such as 0.25 x 2 = 0.5 is met exactly by the second
  // score. All eight are tied with the cutoff, so each fraction selects the whole list.
  const Vector q = Eigen::Map<const Vector>(quarters.data(), 8);
  for (const double fraction : {0.25, 0.5, 0.75, 1.0}) {
    EXPECT_EQ(_select_error_faces(q, fraction), sorted_selection(quarters, fraction));
  }
  // Negative scores take the exact path too.
  const std::vector<double> mixed = {0.5, -0.25, 0.75, 0.0, -1e-3, 0.125};
  // The total is 1.124, but the running sum reaches 0.75 + 0.5 = 1.25 before the negative scores
  // pull it back. The first crossing counts: fraction 0.5 gives face 2 alone, while 0.8 and 1.0
  // give faces 0 and 2.
  const Vector m = Eigen::Map<const Vector>(mixed.data(), 6);
  for (const double fraction : {0.5, 0.8, 1.0}) {
    EXPECT_EQ(_select_error_faces(m, fraction), sorted_selection(mixed, fraction)) << fraction;
  }
}

TEST(SmoothingWeights, TaperOverTwoRings) {
  // Octahedron: one face's masters are the core, the other three are ring 1.
  const PeriodicMesh octahedron = testing::octahedron(1.0, 10.0);
  // Face 0 joins masters 0, 2 and 4. Each other master is one edge away from that face, so no
  // weight below 0.5 occurs on this mesh.
  const Vector w = _smoothing_weights({0}, octahedron, octahedron.topology());
  for (int i : {0, 2, 4}) EXPECT_EQ(w(i), 1.0);
  for (int i : {1, 3, 5}) EXPECT_EQ(w(i), 0.5);

  // Flat sheet of 6 x 6 rings: the ring centres are the only masters of
  // valence 4, so distances along edges are easy to count from one centre.
  const PeriodicMesh sheet = PeriodicMesh::from_surface(testing::wavy_sheet(6, 0.0));
  // With no chosen faces there is no core to spread from, so no vertex may move.
  const Vector none = _smoothing_weights({}, sheet, sheet.topology());
  EXPECT_EQ(none.sum(), 0.0);
  // All four faces of ring 0: the core is its centre and 4 corners. Ring 1:
  // the 8 grid corners next to that 2 x 2 block and the centres of the 8
  // rings around ring 0. Ring 2: the 12 corners two grid steps away and the
  // centres of the 12 rings of the next layer that touch a ring-1 corner
  // (centres are joined only to their own corners).
  const Vector w0 = _smoothing_weights({0, 1, 2, 3}, sheet, sheet.topology());
  // Doubles work as exact map keys here because the weights are 1, 0.5, 0.25 and 0, which binary
  // numbers hold without rounding.
  std::map<double, int> counts;
  for (Eigen::Index i = 0; i < w0.size(); ++i) ++counts[w0(i)];
  EXPECT_EQ(counts[1.0], 5);
  EXPECT_EQ(counts[0.5], 8 + 8);
  EXPECT_EQ(counts[0.25], 12 + 12);
  // The sheet has 36 corners and 36 centres, 72 masters in all. The 27 that remain beyond ring 2
  // must stay fixed.
  EXPECT_EQ(counts[0.0], 72 - 5 - 16 - 24);
}

TEST(SmoothingSchedule, SubdivisionCountAndStepProgress) {
  // A subdivision turns one triangle into four, and these cases fit the smallest count that
  // reaches 3000 faces. 749 x 4 = 2996 falls just short and needs a second round, while 750 x 4 =
  // 3000 needs one. Zero and negative counts give 0 instead of looping.
  const std::vector<std::pair<std::int64_t, int>> subdivisions = {
      {-5, 0}, {0, 0}, {1, 6}, {100, 3}, {749, 2}, {750, 1}, {2999, 1}, {3000, 0}, {400000, 0}};
  for (const auto& [faces, count] : subdivisions) EXPECT_EQ(_automatic_subdivision_count(faces), count) << faces;
  // Progress rises quickly and then flattens, as the number of steps is not known beforehand. Even
  // 100 million steps report only 95, which leaves room for the final 100.
  const std::vector<std::pair<std::int64_t, int>> progress = {
      {0, 25}, {1, 31}, {10, 60}, {30, 77}, {1000, 94}, {100000000, 95}};
  for (const auto& [steps, percent] : progress) EXPECT_EQ(_step_progress(steps), percent) << steps;
}

TEST(OptimizeLevel, FlatRingsAcceptNoStep) {
  PeriodicMesh mesh = PeriodicMesh::from_surface(testing::petrie_coxeter_464());
  const int subdivisions = _automatic_subdivision_count(mesh.face_count());
  // Twelve squares of four triangles make 48 faces, and 48 x 4^3 = 3072 is the first count past
  // 3000.
  ASSERT_EQ(subdivisions, 3);
  for (int i = 0; i < subdivisions; ++i) mesh.refine();
  // Copied after the refinement, so the exact comparison at the end shows whether a rejected
  // candidate left any change in the mesh.
  const Points before = mesh.master_vertices;
  const LevelResult level = _optimize_level(mesh, {}, 0, true);
  EXPECT_EQ(level.record["stop_reason"], "local_curvature_not_improved");
  EXPECT_EQ(level.record["candidate_evaluations"], 8);
  EXPECT_EQ(level.record["accepted_steps"], 0);
  // A number here means that a candidate was measured and turned down; the plane in the next test
  // leaves null because none was tried.
  EXPECT_FALSE(level.record["rejected_absolute_mean_curvature"].is_null());
  EXPECT_EQ(level.record["initial_absolute_mean_curvature"], level.record["final_absolute_mean_curvature"]);
  EXPECT_TRUE(mesh.master_vertices == before);
}

// A flat sheet has no error to mark, so no vertex gets a weight and the level stops before it
// evaluates a candidate.
TEST(OptimizeLevel, PlaneHasNoMovableVertices) {
  PeriodicMesh mesh = PeriodicMesh::from_surface(testing::wavy_sheet(4, 0.0));
  const LevelResult level = _optimize_level(mesh, {}, 0, true);
  EXPECT_EQ(level.record["stop_reason"], "no_movable_vertices");
  EXPECT_EQ(level.record["candidate_evaluations"], 0);
  EXPECT_EQ(level.record["marked_faces_at_stop"], 0);
  EXPECT_TRUE(level.record["rejected_absolute_mean_curvature"].is_null());
}

TEST(Smooth, CancellationEndsSmoothingAtTheNextCheck) {
  // A query that turns true at its k-th call: smoothing stops there with
  // Interrupted and leaves the surface unsmoothed.
  for (const int k : {1, 4, 12}) {
    TPS surface = testing::wavy_sheet(8, 0.1);
    int calls = 0;
    // The query stays true from call k on, so a further call after cancellation would not fail by
    // itself; the count checked next catches it. Reaching k = 12 also shows that the query is
    // asked repeatedly during a run.
    EXPECT_THROW(surface.smooth({}, [&] { return ++calls >= k; }), Interrupted);
    EXPECT_EQ(calls, k);
    // Both results must still be empty, so a caller never finds a half-finished mesh or record
    // after an interruption.
    EXPECT_FALSE(surface.s_mesh.has_value());
    EXPECT_TRUE(surface.smoothing_info.is_null());
  }
}

// Runs the smoothing once for the whole suite and shares the surface and the reported percents
// through static members. The tests must only read them, since a change made by one would reach
// the others. The surface belongs to the fixture and is deleted after the last test.
class SmoothSheet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    surface_ = new TPS(testing::wavy_sheet(8, 0.1));
    surface_->smooth([](int percent) { progress_.push_back(percent); });
  }
  static void TearDownTestSuite() {
    delete surface_;
    surface_ = nullptr;
  }
  static TPS* surface_;
  static std::vector<int> progress_;
};
TPS* SmoothSheet::surface_ = nullptr;
std::vector<int> SmoothSheet::progress_;

TEST_F(SmoothSheet, ReportRecordIsCompleteAndConsistent) {
  const Record& info = surface_->smoothing_info;
  const std::vector<std::string> keys = {"algorithm", "input_faces", "input_periodic_vertices", "subdivisions",
      "accepted_steps", "mean_reduction_steps", "faceting_relief_steps", "faceting_relief_used",
      "faceting_mean_increase_limit_per_step", "faceting_mean_increase_limit_per_level",
      "initial_absolute_mean_curvature", "initial_rms_curvature", "final_absolute_mean_curvature",
      "final_rms_curvature", "final_normal_jump_rms", "stop_reason", "local_refinement_attempted",
      "local_refinement_accepted", "local_refinement_skip_reason", "locally_refined_faces", "locally_split_edges",
      "working_periodic_vertices", "working_faces", "output_vertices", "output_faces",
      "output_clipped_to_centered_cell", "output_fractional_bounds", "output_fractional_decimals",
      "internal_unmatched_periodic_edges", "unmatched_periodic_edges", "all_periodic_edges_manifold",
      "curvature_comparable_across_levels", "levels", "surface_area_per_cell_mm2"};
  // Keys are collected in the order of iteration, so the comparison fixes their order as well as
  // their names, and an added field fails until it is listed here.
  std::vector<std::string> actual;
  for (const auto& item : info.items()) actual.push_back(item.key());
  EXPECT_EQ(actual, keys);
  const std::vector<std::string> level_keys = {"faces", "periodic_vertices", "accepted_steps",
      "mean_reduction_steps", "faceting_relief_steps", "candidate_evaluations", "initial_absolute_mean_curvature",
      "final_absolute_mean_curvature", "initial_rms_curvature", "final_rms_curvature", "initial_normal_jump_rms",
      "final_normal_jump_rms", "rejected_absolute_mean_curvature", "marked_faces_at_stop", "final_region_fraction",
      "final_relaxation", "stop_reason", "level", "accepted"};
  for (const auto& level : info["levels"]) {
    std::vector<std::string> names;
    for (const auto& item : level.items()) names.push_back(item.key());
    EXPECT_EQ(names, level_keys);
  }

  // 8 x 8 rings of four triangles give 256 faces; 64 grid corners and 64 ring centres give 128
  // masters.
  EXPECT_EQ(info["input_faces"], 256);
  EXPECT_EQ(info["input_periodic_vertices"], 128);
  EXPECT_GT(info["accepted_steps"].get<int>(), 0);
  EXPECT_LT(info["final_absolute_mean_curvature"].get<double>(), info["initial_absolute_mean_curvature"].get<double>());
  const auto& levels = info["levels"];
  // The first level is the uniformly subdivided mesh and the second the attempt at local
  // refinement, which is recorded even when it is rejected.
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_TRUE(info["local_refinement_attempted"].get<bool>());
  const bool refined = info["local_refinement_accepted"].get<bool>();
  EXPECT_EQ(levels[1]["accepted"], refined);
  // Two uniform rounds take 256 faces to 1024 and then 4096; an accepted local refinement counts
  // as one more.
  EXPECT_EQ(info["subdivisions"], 2 + (refined ? 1 : 0));
  EXPECT_EQ(info["working_faces"], surface_->_smoothed_periodic_faces->rows());
  EXPECT_EQ(info["working_periodic_vertices"], surface_->_smoothed_periodic_vertices->rows());
  // The working counts above belong to the periodic mesh, these to the mesh cut to the cell, so
  // the two pairs need not agree.
  EXPECT_EQ(info["output_faces"], surface_->s_mesh->face_count());
  EXPECT_EQ(info["output_vertices"], surface_->s_mesh->vertex_count());
  const std::set<std::string> reasons = {"curvature_converged", "local_curvature_not_improved",
                                         "faceting_relief_converged", "no_movable_vertices", "safety_limit"};
  EXPECT_TRUE(reasons.count(info["stop_reason"].get<std::string>()));

  // The sheet's area per cell: above the flat section |a x b| of the cell,
  // and below the faceted sheet that smoothing flattened.
  const double area = info["surface_area_per_cell_mm2"].get<double>();
  const Eigen::Matrix3d& cell = surface_->ocs;
  const double flat = cell.row(0).cross(cell.row(1)).norm();
  EXPECT_GT(area, flat);
  EXPECT_LT(area, surface_area(PeriodicMesh::from_surface(testing::wavy_sheet(8, 0.1)).to_cell_mesh()));
}

TEST_F(SmoothSheet, OutputIsClosedPeriodicallyAndInsideTheCell) {
  const Record& info = surface_->smoothing_info;
  EXPECT_EQ(info["internal_unmatched_periodic_edges"], 0);
  EXPECT_EQ(info["unmatched_periodic_edges"], 0);
  EXPECT_TRUE(info["all_periodic_edges_manifold"].get<bool>());
  EXPECT_TRUE(info["output_clipped_to_centered_cell"].get<bool>());
  for (int c = 0; c < 3; ++c) {
    // Row 0 holds the lower bounds and row 1 the upper ones, in fractions of a cell centred on the
    // origin.
    EXPECT_GE(info["output_fractional_bounds"][0][c].get<double>(), -0.5 - 1e-12);
    EXPECT_LE(info["output_fractional_bounds"][1][c].get<double>(), 0.5 + 1e-12);
  }
  const TriangleMesh& mesh = *surface_->s_mesh;
  EXPECT_TRUE(has_consistent_winding(mesh.faces));
  const auto& field = mesh.point_data.at("absolute_mean_curvature");
  EXPECT_EQ(field.size(), mesh.vertex_count());
  EXPECT_GE(field.minCoeff(), 0.0);
}

TEST_F(SmoothSheet, ProgressIsMonotoneAndBounded) {
  ASSERT_GE(progress_.size(), 3u);
  EXPECT_EQ(progress_.front(), 0);
  EXPECT_EQ(progress_.back(), 100);
  // Subdivision fills the range below 25, the value at which step progress starts.
  EXPECT_EQ(progress_[1], 15);  // first of two uniform subdivisions
  for (std::size_t i = 1; i < progress_.size(); ++i) EXPECT_LE(progress_[i - 1], progress_[i]);
  // The last entry is left out, so 100 can appear only as the final call.
  for (std::size_t i = 0; i + 1 < progress_.size(); ++i) EXPECT_LE(progress_[i], 95);
}

// The shared surface was smoothed with a progress callback and this one without, so the exact
// equality also shows that reporting does not affect the result.
TEST_F(SmoothSheet, SmoothingIsDeterministic) {
  TPS again = testing::wavy_sheet(8, 0.1);
  again.smooth_no_pce();
  EXPECT_EQ(again.smoothing_info.dump(), surface_->smoothing_info.dump());
  EXPECT_TRUE(again.s_mesh->vertices == surface_->s_mesh->vertices);
  EXPECT_TRUE(again.s_mesh->faces == surface_->s_mesh->faces);
  EXPECT_TRUE(*again._smoothed_periodic_vertices == *surface_->_smoothed_periodic_vertices);
}

// Level 0 counts as accepted although it took no step, because it is the mesh to fall back on. The
// refined level brings no gain and is dropped, so the final curvature is that of level 0 and the
// working mesh keeps its 48 x 4^3 = 3072 faces.
TEST(Smooth, FlatRingsKeepLevelZeroAndReportTheRejectedRefinement) {
  TPS surface = testing::petrie_coxeter_464();
  surface.smooth_no_pce();
  const Record& info = surface.smoothing_info;
  EXPECT_EQ(info["subdivisions"], 3);
  EXPECT_EQ(info["accepted_steps"], 0);
  EXPECT_EQ(info["stop_reason"], "local_curvature_not_improved");
  EXPECT_TRUE(info["local_refinement_attempted"].get<bool>());
  EXPECT_FALSE(info["local_refinement_accepted"].get<bool>());
  EXPECT_EQ(info["local_refinement_skip_reason"], "no_local_improvement_after_refinement");
  ASSERT_EQ(info["levels"].size(), 2u);
  EXPECT_TRUE(info["levels"][0]["accepted"].get<bool>());
  EXPECT_FALSE(info["levels"][1]["accepted"].get<bool>());
  EXPECT_EQ(info["final_absolute_mean_curvature"], info["levels"][0]["final_absolute_mean_curvature"]);
  EXPECT_EQ(info["working_faces"], 3072);
  EXPECT_EQ(info["unmatched_periodic_edges"], 0);
  EXPECT_TRUE(info["output_clipped_to_centered_cell"].get<bool>());
}

// With nothing marked there is no place to refine, so the second level is never tried and only one
// is recorded. The stop reason and the skip reason are separate fields with different texts for
// this same cause.
TEST(Smooth, PlaneHasNoErrorRegion) {
  TPS surface = testing::wavy_sheet(4, 0.0);
  surface.smooth_no_pce();
  const Record& info = surface.smoothing_info;
  EXPECT_EQ(info["stop_reason"], "no_movable_vertices");
  EXPECT_FALSE(info["local_refinement_attempted"].get<bool>());
  EXPECT_EQ(info["local_refinement_skip_reason"], "no_error_region");
  EXPECT_EQ(info["levels"].size(), 1u);
  // The region data must be stored even when no vertex moved.
  EXPECT_FALSE(surface._smoothed_periodic_regions->size() == 0);
}

}  // namespace
}  // namespace vgr_v2
