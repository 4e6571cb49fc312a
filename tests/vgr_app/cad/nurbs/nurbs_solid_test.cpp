// The NURBS solid: thin walls of small B-Spline sheets, the thickness and
// surface refusals with the entry point's prefix, the loop pairing by whole
// loops, the assignment solver, the NURBS method of the thickness job, and
// a written solid STEP read back.
#include "vgr_app/cad/nurbs/nurbs_solid.hpp"

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <string>

#include "tests/vgr_app/cad/nurbs/sheet_surfaces.hpp"
#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cad/nurbs/face_types.hpp"
#include "vgr_app/cad/nurbs/linear_assignment.hpp"
#include "vgr_app/cad/nurbs/step_writers.hpp"
#include "vgr_app/solids/thickness_job.hpp"
#include "vgr_v2/errors.hpp"

namespace vgr_app {
namespace {

using vgr_v2::Record;

// The surface integral runs with unit density, so its mass is the area in mm². Only the first
// shape is measured, and front() needs that shape to exist.
double area_of(const NurbsSurfaceCadModel& surface) {
  GProp_GProps properties;
  BRepGProp::SurfaceProperties(surface.shapes.front(), properties);
  return properties.Mass();
}

// A gently curved saddle over [-1, 1]^2 in 2 x 2 patches.
const NurbsSurfaceCadModelPtr& saddle() {
  // The sheet is built on the first call and then shared by every test here, so nothing may change
  // it. Tests also rely on getting the same pointer each time when they check that a solid kept
  // its source surface. Heights stay between -0.1 and 0.1, for example 0.1 at (1, 0) and -0.1 at
  // (0, 1).
  static const NurbsSurfaceCadModelPtr surface =
      testing::sheet_surface([](double x, double y) { return 0.1 * (x * x - y * y); }, -1.0, 1.0, 2);
  return surface;
}

// The wall test compares this set for equality with the keys of the info record, so a key added to
// or dropped from the record must be changed here too. Being a set, it says nothing about their
// order.
const std::set<std::string> WALL_KEYS{
    "method_key", "method", "thickness_mm", "vertex_count", "triangle_count", "nurbs_patch_count",
    "b_spline_face_count", "exact_offset_face_count", "patch_edge_count", "surface_patch_count",
    "outer_patch_count", "inner_patch_count", "boundary_patch_count", "construction_mesh_triangles", "continuity",
    "source_solidification", "direct_nurbs_offset", "smooth_boundary_loft", "ruled_boundary_shell_count",
    "maker_volume_shell_count", "boundary_loop_matching", "joined_nurbs_offset", "joined_offset_shell_count",
    "simple_offset_shell_count", "adaptive_ring_patches", "volume_mm3", "component_count", "brep_valid",
    "watertight", "manifold", "winding_consistent", "preview_watertight", "preview_winding_consistent",
    "preview_topology_note", "surface_approximation_max_mm", "surface_approximation_rms_mm",
    "cell_boundary_segment_count", "cell_boundary_corner_count", "cell_boundary_unsplit_count",
    "sharp_cell_boundary_corners", "elapsed_seconds"};

TEST(NurbsSurfaceSolid, ThinWallIsOneValidSolidOfAreaTimesThickness) {
  const double thickness = 0.04;
  // The ready surface goes in as the last argument, which is why the mesh can be empty and the
  // ring source null.
  const NurbsSolidResult result =
      generate_nurbs_surface_solid({}, thickness, nullptr, vgr_v2::CellMatrix::Identity(), std::nullopt,
                                   std::nullopt, {}, saddle());
  // This has to be an ASSERT, because the next line dereferences the model.
  ASSERT_TRUE(result.model);
  const NurbsCadModel& model = *result.model;
  ASSERT_EQ(model.solids.size(), 1u);
  EXPECT_TRUE(BRepCheck_Analyzer(model.solids.front()).IsValid());
  // Both sides are shared pointers, so this checks identity: the solid must refer to the very
  // surface it was given, not to an equal copy.
  EXPECT_EQ(model.source_surface, saddle());
  EXPECT_EQ(model.planar_face_count, 0);

  // Only B-Spline faces, and exact offset faces only where the simple
  // offset was used.
  const BSplineFaceCount counted = _count_b_spline_faces(model.solids.front());
  // The two counts are made by separate functions on the same solid. Their sum must equal the face
  // count, so a face of any third kind, or one counted twice, fails the check below.
  const std::int64_t offsets = _count_exact_offset_faces(model.solids.front());
  EXPECT_EQ(counted.b_spline_faces + offsets, counted.faces);
  EXPECT_EQ(model.patch_count, counted.faces);
  EXPECT_EQ(model.exact_offset_face_count, offsets);
  const Record& info = result.info;
  // The saddle is a single shell, so exactly one of the two offset counters is 1 and the other is
  // 0. That choice also decides whether exact offset faces may occur and which method text is
  // expected.
  const bool joined = info["joined_offset_shell_count"].get<std::int64_t>() == 1;
  EXPECT_EQ(info["joined_offset_shell_count"].get<std::int64_t>() + info["simple_offset_shell_count"].get<std::int64_t>(), 1);
  EXPECT_EQ(offsets > 0, !joined);
  EXPECT_EQ(info["method"], joined ? "joined symmetric CAD offset of the NURBS Surface"
                                   : "direct symmetric CAD offset of the NURBS Surface");

  // For an offset of half the thickness to each side, the terms linear in the curvature cancel,
  // which leaves area times thickness plus a term in the cube of the thickness. Here the area is
  // about 4.05 mm², so about 0.162 mm³ is expected with a tolerance of about 0.0016, while the
  // cubic term is only of the order of 1e-6.
  const double expected = area_of(*saddle()) * thickness;
  EXPECT_NEAR(info["volume_mm3"].get<double>(), expected, 0.01 * expected);
  EXPECT_EQ(info["nurbs_patch_count"].get<std::int64_t>(), counted.faces);
  // The 2 x 2 sheet has four patches and each appears on both sides of the wall, so eight faces
  // are taken off and the rest belong to the rim.
  EXPECT_EQ(info["boundary_patch_count"].get<std::int64_t>(), std::max<std::int64_t>(0, counted.faces - 2 * 4));
  EXPECT_GT(info["boundary_patch_count"].get<std::int64_t>(), 0);  // the lofted rim
  EXPECT_EQ(info["component_count"], 1);
  EXPECT_EQ(info["triangle_count"].get<std::int64_t>(), result.mesh.face_count());
  // The note must be null exactly when both preview flags are true, and present as soon as one of
  // them is false.
  EXPECT_EQ(info["preview_topology_note"].is_null(),
            info["preview_watertight"].get<bool>() && info["preview_winding_consistent"].get<bool>());
  std::set<std::string> keys;
  for (const auto& [key, value] : info.items()) keys.insert(key);
  EXPECT_EQ(keys, WALL_KEYS);

  // The display mesh encloses the same volume as the B-Rep.
  EXPECT_NEAR(vgr_v2::signed_volume(result.mesh), expected, 0.03 * expected);
}

// The kind of exception matters as much as its text: std::invalid_argument is a logic_error and
// not a runtime_error, so neither handler below can catch the other's exception, and a wrong kind
// escapes and fails the test.
TEST(NurbsSurfaceSolid, RefusalsCarryThePrefixAndKeepTheirKind) {
  const std::string prefix = NURBS_OFFSET_FAILURE_PREFIX;
  // A bad thickness fails before any fit: there is neither a surface nor ring
  // data, which the fit would refuse with its own message.
  for (const double thickness : {0.0, -0.1, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity()}) {
    // NaN and infinity are in the list because a plain "thickness <= 0" is false for both and
    // would let them through.
    try {
      generate_nurbs_surface_solid({}, thickness, nullptr, vgr_v2::CellMatrix::Identity(), std::nullopt,
                                   std::nullopt);
      ADD_FAILURE() << "accepted thickness " << thickness;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), prefix + "NURBS Solid thickness must be positive.");
    }
  }
  // The model is copied before it is damaged, so clearing the shapes or dropping the preview
  // leaves the shared saddle intact for the other tests.
  auto no_shell = std::make_shared<NurbsSurfaceCadModel>(*saddle());
  no_shell->shapes.clear();
  auto no_preview = std::make_shared<NurbsSurfaceCadModel>(*saddle());
  no_preview->preview.reset();
  const std::pair<NurbsSurfaceCadModelPtr, std::string> cases[] = {
      {no_shell, "The NURBS Surface does not contain an open shell."},
      {no_preview, "The cached NURBS Surface has no display geometry."}};
  for (const auto& [surface, message] : cases) {
    try {
      // The thickness is valid here, so the refusal can only come from the damaged surface.
      generate_nurbs_surface_solid({}, 0.05, nullptr, vgr_v2::CellMatrix::Identity(), std::nullopt, std::nullopt, {},
                                   surface);
      ADD_FAILURE() << "no failure: " << message;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), prefix + message);
    }
  }
}

// A cancellation is seen inside the offsets, not only between shells: a
// query that turns true on its second call (the first is before the first
// shell) stops the only shell before any progress after it is reported.
TEST(NurbsSurfaceSolid, CancellationStopsTheOffsetOfTheShell) {
  int calls = 0;
  std::vector<int> reported;
  // The query answers false on its first call and true from the second on, so later polls also see
  // the cancellation.
  EXPECT_THROW(_direct_nurbs_surface_offset_solid(
                   saddle(), 0.04, [&](int p) { reported.push_back(p); }, [&] { return ++calls >= 2; }),
               vgr_v2::Interrupted);
  EXPECT_GE(calls, 2);
  // The message is streamed only when the check fails, and then the vector has an element, so
  // front() is valid.
  EXPECT_TRUE(reported.empty()) << "progress " << reported.front() << " reported after the cancellation";
}

// Loops as rings of points around the z axis.
Eigen::MatrixX3d ring(double radius, double z, int count) {
  Eigen::MatrixX3d points(count, 3);
  for (int i = 0; i < count; ++i) {
    // The angle steps by a full turn over count, so the last point stops one step short of the
    // first and the loop closes implicitly. With 12 points the step is 30 degrees.
    const double a = 2.0 * M_PI * i / count;
    points.row(i) << radius * std::cos(a), radius * std::sin(a), z;
  }
  return points;
}

// Every inner centroid is 0.1 away from every outer one, so centroids cannot decide the pairing.
// Entry i of the result is the outer loop for inner loop i: radius 1 belongs to 1.05 at index 1,
// and radius 2 to 2.05 at index 0.
TEST(NurbsSurfaceSolid, ConcentricLoopsPairByWholeLoopNotByCentroid) {
  // Inner loops of radii 1 and 2 (equal centroids); the outer loops come in
  // the other order, slightly grown, and with a different vertex count.
  const std::vector<Eigen::MatrixX3d> inner{ring(1.0, 0.0, 12), ring(2.0, 0.0, 20)};
  // These are the lengths of the true circles, 2 pi times the radius, and slightly longer than the
  // polygons through the points.
  const std::vector<double> inner_lengths{2 * M_PI, 4 * M_PI};
  const std::vector<Eigen::MatrixX3d> outer{ring(2.05, 0.1, 17), ring(1.05, 0.1, 9)};
  const std::vector<double> outer_lengths{4.1 * M_PI, 2.1 * M_PI};
  EXPECT_EQ(_paired_boundary_loops(inner, inner_lengths, outer, outer_lengths, 0.1, 5.0), (std::vector<int>{1, 0}));
  // Two inner loops against one outer loop cannot be paired one to one, so unequal counts must
  // throw.
  EXPECT_THROW(_paired_boundary_loops(inner, inner_lengths, {outer.front()}, {outer_lengths.front()}, 0.1, 5.0),
               std::runtime_error);
}

// Sizes 0 to 6 keep the exhaustive search small, at most 720 permutations per matrix. The fixed
// seed makes a failure repeatable.
TEST(MinimumCostAssignment, MatchesExhaustiveSearch) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> cost(0.0, 10.0);
  for (int n = 0; n <= 6; ++n) {
    for (int trial = 0; trial < 20; ++trial) {
      Eigen::MatrixXd matrix(n, n);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) matrix(i, j) = std::round(cost(random));  // ties included
      const std::vector<int> assignment = _minimum_cost_assignment(matrix);
      ASSERT_EQ(assignment.size(), static_cast<std::size_t>(n));
      std::vector<int> sorted = assignment;
      std::sort(sorted.begin(), sorted.end());
      std::vector<int> permutation(static_cast<std::size_t>(n));
      // The search must start from ascending order, since std::next_permutation stops after the
      // last arrangement and would skip any that come before its start.
      std::iota(permutation.begin(), permutation.end(), 0);
      // The sorted assignment must be 0 to n - 1, which means that each column is used exactly
      // once.
      EXPECT_EQ(sorted, permutation);
      double total = 0.0, best = std::numeric_limits<double>::infinity();
      for (int i = 0; i < n; ++i) total += matrix(i, assignment[static_cast<std::size_t>(i)]);
      do {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += matrix(i, permutation[static_cast<std::size_t>(i)]);
        best = std::min(best, sum);
      } while (std::next_permutation(permutation.begin(), permutation.end()));
      // Total costs are compared rather than the assignments, because with ties several
      // assignments can be equally cheap. For n = 0 the loop body still runs once and gives a sum
      // of 0.
      EXPECT_NEAR(total, n == 0 ? 0.0 : best, 1e-9);
    }
  }
  EXPECT_THROW(_minimum_cost_assignment(Eigen::MatrixXd::Zero(2, 3)), std::invalid_argument);
}

TEST(NurbsSurfaceSolid, ThicknessJobRunsTheCurrentSurfaceAndWritesStep) {
  ThicknessSettings settings;
  settings.method = NURBS_SURFACE_SOLID;
  settings.thickness_mm = 0.04;
  // A mesh the materialisation accepts; the given surface is used as it is.
  vgr_v2::TriangleMesh mesh = *saddle()->preview;
  mesh.vertices *= 0.2;
  const SolidResult result = generate_thickness_solid(mesh, vgr_v2::Points::Zero(1, 3), vgr_v2::CellMatrix::Identity() * 4.0,
                                                      {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, settings,
                                                      NurbsSolidSource{saddle(), nullptr});
  ASSERT_TRUE(result.cad_model);
  EXPECT_EQ(result.cad_model->source_surface, saddle());
  EXPECT_EQ(result.info["method_key"], "nurbs_surface_solid");
  EXPECT_EQ(result.info["mid_surface_triangles"].get<std::int64_t>(), mesh.face_count());
  EXPECT_TRUE(solid_method_supports_inversion(NURBS_SURFACE_SOLID));
  // The recoveries reach the caller, the two named ones as in the record.
  ASSERT_TRUE(result.nurbs_recovery);
  EXPECT_EQ(result.nurbs_recovery->volume_maker_shells, result.info["maker_volume_shell_count"].get<std::int64_t>());
  EXPECT_EQ(result.nurbs_recovery->ruled_wall_shells, result.info["ruled_boundary_shell_count"].get<std::int64_t>());

  const auto path = std::filesystem::temp_directory_path() / "vgr_nurbs_solid_test_wall.step";
  const Record step = export_nurbs_step(*result.cad_model, path);
  EXPECT_EQ(step["solid_count"], 1);
  EXPECT_EQ(step["nurbs_patch_count"].get<std::int64_t>(), result.cad_model->patch_count);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace vgr_app
