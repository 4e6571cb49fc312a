// NURBS Surface fitting: sample midsurfaces, the refinement of patches that
// cannot be filled, the fit error, the re-fit in another cell and the errors.
#include "vgr_app/cad/nurbs/nurbs_surface.hpp"

#include <gtest/gtest.h>

#include <Eigen/LU>
#include <functional>

#include "tests/vgr_app/cad/nurbs/fan_discs.hpp"
#include "tests/vgr_app/cad/nurbs/failure_cases.hpp"
#include "tests/vgr_app/cad/nurbs/midsurface_fixtures.hpp"

namespace vgr_app {
namespace {

using testing::CANONICAL_LOWER;
using testing::CANONICAL_UPPER;
using testing::Midsurface;
using vgr_v2::Record;

// This is the diagonal of the axis-aligned bounding box. The mesh needs at least one vertex,
// because the coefficient minimum and maximum are undefined on an empty matrix.
double extent_of(const vgr_v2::TriangleMesh& mesh) {
  return (mesh.vertices.colwise().maxCoeff() - mesh.vertices.colwise().minCoeff()).norm();
}

// The fit gets its patches from the ring source, since no stored labels are passed. Only the
// address of the source is handed over, so the midsurface must outlive the call; the cached ones
// do.
NurbsSurfaceResult fit(const Midsurface& mid, const vgr_v2::ProgressCallback& progress = {}) {
  return generate_nurbs_surface(mid.mesh, &mid.source, mid.cell_matrix, CANONICAL_LOWER, CANONICAL_UPPER, progress);
}

// The fixture holds no state and only carries the sample name to the test body.
class SampleNurbsSurface : public ::testing::TestWithParam<std::string> {};

TEST_P(SampleNurbsSurface, EveryPatchIsOneBSplineFaceCloseToTheMidsurface) {
  const Midsurface& mid = testing::smoothed_midsurface(GetParam());
  std::vector<int> progress;
  const NurbsSurfaceResult result = fit(mid, [&](int p) { progress.push_back(p); });
  const Record& info = result.info;
  std::vector<std::string> keys;
  for (const auto& item : info.items()) keys.push_back(item.key());
  // Comparing vectors checks the order of the keys as well as their names. The order is not
  // alphabetical, so the record has to keep its insertion order.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "method_key", "method", "vertex_count", "triangle_count", "nurbs_patch_count",
                      "b_spline_face_count", "patch_edge_count", "construction_mesh_triangles",
                      "adaptive_initial_patch_count", "adaptive_patch_splits", "cell_boundary_segment_count",
                      "cell_boundary_corner_count", "cell_boundary_unsplit_count", "sharp_cell_boundary_corners",
                      "fit_tolerance_mm", "approximation_max_mm", "approximation_rms_mm", "brep_valid",
                      "elapsed_seconds"}));
  const auto patches = info["nurbs_patch_count"].get<std::int64_t>();
  // Patch numbers start at 0, so the largest plus one is the number of patches. The labels are
  // worked out again here, apart from the fit.
  EXPECT_EQ(patches, testing::midsurface_patch_ids(mid).maxCoeff() + 1);
  EXPECT_EQ(info["adaptive_patch_splits"], 0);
  EXPECT_EQ(info["b_spline_face_count"], patches);
  EXPECT_EQ(info["construction_mesh_triangles"], mid.mesh.face_count());
  EXPECT_EQ(info["vertex_count"], result.preview.vertex_count());

  // Close to the midsurface: RMS at most 0.1 % of the shortest cell edge, and
  // no face strays by more than 0.1 % of the midsurface's extent (bulging
  // corner patches and faces folded over themselves did).
  const double extent = extent_of(mid.mesh);
  // The rows of the cell matrix are the cell vectors, so the row norms are the edge lengths.
  const double shortest_edge = mid.cell_matrix.rowwise().norm().minCoeff();
  EXPECT_LT(info["approximation_rms_mm"].get<double>(), 1e-3 * shortest_edge);
  EXPECT_LT(info["approximation_max_mm"].get<double>(), 1e-3 * extent);
  EXPECT_GE(info["approximation_max_mm"].get<double>(), info["approximation_rms_mm"].get<double>());

  const NurbsSurfaceCadModel& model = *result.model;
  EXPECT_EQ(model.shapes.size(), 1u);
  EXPECT_EQ(model.patch_count, patches);
  EXPECT_EQ(static_cast<std::int64_t>(model.patch_boundaries.size()), info["patch_edge_count"].get<std::int64_t>());
  // Cartesian positions are fractional row vectors times the cell matrix. This also requires the
  // stored vertices to keep the order of the mesh.
  EXPECT_TRUE((*model.source_fractional_vertices * mid.cell_matrix).isApprox(mid.mesh.vertices, 1e-12));
  EXPECT_EQ(*model.source_patch_ids, testing::midsurface_patch_ids(mid));
  EXPECT_FALSE(model.canonical_model);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 5);
  EXPECT_EQ(progress.back(), 100);
  // Equal neighbours pass, so a progress value may be repeated but may never fall.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// The last argument turns each sample into the suffix of its test name, which GoogleTest limits to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Samples, SampleNurbsSurface, ::testing::Values("schwarz_p", "gyroid", "oblique_gyroid"),
                         testing::sample_name);

// The disc has six triangles under one label, and its closed border cannot be filled. Splitting it
// gives each triangle its own patch, so one initial patch plus five splits makes six. The ring
// source may be null because the labels are passed in.
TEST(GenerateNurbsSurface, PatchesThatCannotBeFilledAreSplitIntoTrianglesAndRetried) {
  const auto fans = testing::fan_discs(1);
  const NurbsSurfaceResult result = generate_nurbs_surface(fans.mesh, nullptr, vgr_v2::CellMatrix::Identity(),
                                                           std::nullopt, std::nullopt, {}, &fans.patch_per_disc);
  EXPECT_EQ(result.info["adaptive_initial_patch_count"], 1);
  EXPECT_EQ(result.info["adaptive_patch_splits"], 5);
  EXPECT_EQ(result.info["nurbs_patch_count"], 6);
  EXPECT_EQ(result.info["cell_boundary_corner_count"], 0);
  EXPECT_EQ(result.info["sharp_cell_boundary_corners"], false);
  EXPECT_EQ(*result.model->source_patch_ids, fans.patch_per_triangle);
  // A flat disc is fitted exactly.
  EXPECT_LT(result.info["approximation_max_mm"].get<double>(), 1e-6);
}

TEST(GenerateNurbsSurface, RefusesWhatItCannotFit) {
  const auto fans = testing::fan_discs(1);
  // With 5,002 sides the disc has as many triangles, all under one label.
  const auto big_disc = testing::fan_discs(1, 5002);
  // Five labels cannot match the six faces of the small disc.
  const vgr_v2::IndexVector short_labels = vgr_v2::IndexVector::Zero(5);
  // An empty but non-null source gets the empty mesh past the refusal for missing ring data, so
  // that its own message is the one reported.
  const PeriodicPatchSource no_rings;
  const auto identity = vgr_v2::CellMatrix::Identity();
  testing::expect_runtime_errors({
      {[&] { generate_nurbs_surface(fans.mesh, nullptr, identity, std::nullopt, std::nullopt); },
       "Periodic ring data is required for NURBS Surface fitting."},
      {[&] { generate_nurbs_surface(vgr_v2::TriangleMesh(), &no_rings, identity, std::nullopt, std::nullopt); },
       "The NURBS midsurface is empty."},
      {[&] { generate_nurbs_surface(fans.mesh, nullptr, identity, std::nullopt, std::nullopt, {}, &short_labels); },
       "Stored NURBS patch topology does not match the source surface."},
      // One patch of 5,002 triangles that cannot be filled becomes 5,002 patches.
      {[&] {
         generate_nurbs_surface(big_disc.mesh, nullptr, identity, std::nullopt, std::nullopt, {},
                                &big_disc.patch_per_disc);
       },
       "The NURBS midsurface atlas became too fragmented (5,002 patches)."},
      {[&] {
         // A default-constructed model has neither fractional vertices nor patch labels to fit
         // again.
         NurbsSurfaceCadModel bare;
         rebuild_nurbs_surface_cell(bare, identity, std::nullopt, std::nullopt);
       },
       "The NURBS Surface does not contain reusable fractional patch data."},
  });
}

TEST(RebuildNurbsSurfaceCell, ReFitsTheStoredPatchesInAnotherCell) {
  const Midsurface& mid = testing::smoothed_midsurface("petrie_coxeter");
  const NurbsSurfaceResult canonical = fit(mid);
  vgr_v2::CellMatrix sheared = mid.cell_matrix * 1.2;
  // Row 2 is the third cell vector, so this tilts it towards x by 0.15 of its height. A height of
  // 10 mm becomes 12 after the scaling, and x then grows by 1.8.
  sheared(2, 0) += 0.15 * sheared(2, 2);
  const NurbsSurfaceResult refit =
      rebuild_nurbs_surface_cell(*canonical.model, sheared, CANONICAL_LOWER, CANONICAL_UPPER);
  EXPECT_EQ(refit.info["nurbs_patch_count"], canonical.info["nurbs_patch_count"]);
  EXPECT_EQ(refit.info["adaptive_patch_splits"], 0);
  EXPECT_EQ(*refit.model->source_patch_ids, *canonical.model->source_patch_ids);
  // A change of cell acts only on Cartesian positions, so the fractional vertices must come
  // through unchanged.
  EXPECT_TRUE(refit.model->source_fractional_vertices->isApprox(*canonical.model->source_fractional_vertices, 1e-12));
  // The preview lies in the new cell: its fractional box is the window.
  const vgr_v2::Points fractional = refit.preview.vertices * sheared.inverse();
  EXPECT_NEAR(fractional.maxCoeff(), 0.5, 1e-6);
  EXPECT_NEAR(fractional.minCoeff(), -0.5, 1e-6);
}

// Lifting the whole disc puts each vertex exactly 0.25 from the other mesh, so the maximum and the
// root mean square agree.
TEST(ApproximationError, LargestAndRootMeanSquareDistanceBothWays) {
  const auto fans = testing::fan_discs(1);
  vgr_v2::TriangleMesh lifted = fans.mesh;
  lifted.vertices.col(2).array() += 0.25;
  const ApproximationError apart = _approximation_error(fans.mesh, lifted);
  EXPECT_NEAR(apart.max_mm, 0.25, 1e-12);
  EXPECT_NEAR(apart.rms_mm, 0.25, 1e-12);
  // One raised centre: only the centre of each side is off, by different amounts.
  vgr_v2::TriangleMesh peaked = fans.mesh;
  // Vertex 0 is the centre of the first disc in fan_discs, and the six rim vertices stay where
  // they are.
  peaked.vertices(0, 2) = 0.1;
  const ApproximationError peak = _approximation_error(fans.mesh, peaked);
  EXPECT_NEAR(peak.max_mm, 0.1, 1e-12);
  EXPECT_GT(peak.rms_mm, 0.0);
  // Two of the 14 vertex distances are not zero. The raised centre is 0.1 from the flat disc,
  // while the flat centre is about 0.0993 from the sloping faces. If both were 0.1, the result
  // would be sqrt(2 * 0.01 / 14) = 0.1 / sqrt(7), hence the upper bound.
  EXPECT_LT(peak.rms_mm, 0.1 / std::sqrt(7.0) + 1e-12);
  // An empty mesh gives an error of 0 instead of an infinite or undefined one.
  EXPECT_EQ(_approximation_error(fans.mesh, vgr_v2::TriangleMesh()).max_mm, 0.0);
}

}  // namespace
}  // namespace vgr_app
