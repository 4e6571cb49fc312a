// Patch filling and sewing: the point sampling and budget, the list of the
// patches that cannot be filled, and a sample's shell built on one thread and
// on several.
#include "vgr_app/cad/nurbs/patch_filling.hpp"

#include <BRepCheck_Analyzer.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <gtest/gtest.h>

#include "tests/vgr_app/cad/nurbs/fan_discs.hpp"
#include "tests/vgr_app/cad/nurbs/midsurface_fixtures.hpp"
#include "vgr_app/cad/nurbs/boundary_chains.hpp"
#include "vgr_app/cad/nurbs/edge_fitting.hpp"
#include "vgr_app/cad/nurbs/face_types.hpp"
#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_app/cad/nurbs/shape_display.hpp"
#include "vgr_v2/errors.hpp"

namespace vgr_app {
namespace {

using testing::CANONICAL_LOWER;
using testing::CANONICAL_UPPER;

// Five points on the x axis make every distance easy to check by hand. With fewer points requested
// than given, the indexes come back in the order of selection, so this pins the start, each next
// choice and both tie breaks.
TEST(FarthestPointIndexes, StartFarthestFromTheCentroidAndBreakTiesToTheLowestIndex) {
  vgr_v2::Points line(5, 3);
  line << 3, 0, 0, 0, 0, 0, 10, 0, 0, 5, 0, 0, 7, 0, 0;  // centroid at x = 5
  // 0 and 10 are equally far from the centroid; then 10 is farthest from 0;
  // then 5; then 3 and 7 tie.
  EXPECT_EQ(_farthest_point_indexes(line, 4), (std::vector<std::int64_t>{1, 2, 3, 0}));
  // Asking for all points gives them in index order; selection order would have been 1, 2, 3, 0,
  // 4.
  EXPECT_EQ(_farthest_point_indexes(line, 5), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  // A request for more points than exist is cut to the five available, without repeats.
  EXPECT_EQ(_farthest_point_indexes(line, 9), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}

TEST(PatchInteriorPointBudget, GrowsWithTheSquareRootBetweenSixteenAndSeventyTwo) {
  // The expected values fit 1.75 times the square root of the triangle count, kept within 16 to
  // 72: 1600 gives 1.75 * 40 = 70, while 2000 gives about 78 and is cut to 72. Only 900 tells
  // half-to-even from half-up rounding, since 17.5 becomes 18 either way.
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases{
      {1, 16}, {4, 16}, {100, 18}, {900, 52} /* 52.5 to even */, {1600, 70}, {2000, 72}};
  for (const auto& [triangles, budget] : cases) {
    EXPECT_EQ(_patch_interior_point_budget(triangles), budget) << triangles;
  }
}

// The discs share one label each, so every patch fails and the error has to collect them all. The
// counts cover the singular, the plural and the thousands separator of the message.
TEST(BuildAdaptivePatchSurface, ListsEveryPatchThatCannotBeFilled) {
  // A disc as one patch has a single closed border edge and cannot be filled.
  const std::vector<std::pair<int, std::string>> cases{
      {1, "OpenCascade could not build 1 NURBS midsurface patch."},
      {2, "OpenCascade could not build 2 NURBS midsurface patches."},
      {1234, "OpenCascade could not build 1,234 NURBS midsurface patches."}};
  for (const auto& [discs, message] : cases) {
    const auto fans = testing::fan_discs(discs, 3);
    try {
      _build_adaptive_patch_surface(fans.mesh, fans.patch_per_disc, 1e-7, {}, vgr_v2::CellMatrix::Identity(),
                                    std::nullopt, std::nullopt);
      // Unlike FAIL, this does not return from the test, so the remaining counts still run.
      ADD_FAILURE() << discs;
    } catch (const _AdaptivePatchBuildError& error) {
      EXPECT_EQ(error.what(), message);
      // The single number is the first entry of the list; with the size and last entry below it
      // shows that the list runs from 0 to discs - 1.
      EXPECT_EQ(error.patch_id, 0);
      EXPECT_EQ(error.patch_ids.size(), static_cast<std::size_t>(discs));
      EXPECT_EQ(error.patch_ids.back(), discs - 1);
    }
  }
}

TEST(BuildAdaptivePatchSurface, OnlyTheFailingPatchesAreListedAfterAllWereTried) {
  // Disc 0 as one patch, disc 1 as one patch per triangle (each fillable).
  auto fans = testing::fan_discs(2);
  vgr_v2::IndexVector labels = fans.patch_per_triangle;
  labels.head(6).setZero();
  // Triangles 6 to 11 get patches 1 to 6, which keeps the numbers dense after patch 0.
  for (Eigen::Index f = 6; f < 12; ++f) labels(f) = f - 5;
  std::swap(labels(6), labels(11));  // patch numbers need not follow triangle order
  try {
    _build_adaptive_patch_surface(fans.mesh, labels, 1e-7, {}, vgr_v2::CellMatrix::Identity(), std::nullopt,
                                  std::nullopt);
    FAIL();
  } catch (const _AdaptivePatchBuildError& error) {
    // Patch 0 fails first, yet patches 1 to 6 must not be reported along with it.
    EXPECT_EQ(error.patch_ids, (std::vector<std::int64_t>{0}));
  }
  // Alone, the per-triangle disc sews into one valid shell of six faces.
  const auto single = testing::fan_discs(1);
  const auto surface = _build_adaptive_patch_surface(single.mesh, single.patch_per_triangle, 1e-7, {},
                                                     vgr_v2::CellMatrix::Identity(), std::nullopt, std::nullopt);
  EXPECT_EQ(surface.faces_built, 6);
  EXPECT_EQ(_count_b_spline_faces(surface.shapes.front()).b_spline_faces, 6);
}

TEST(BuildAdaptivePatchSurface, SampleShellDoesNotDependOnTheThreadCount) {
  const auto& mid = testing::smoothed_midsurface("petrie_coxeter");
  const vgr_v2::IndexVector labels = testing::midsurface_patch_ids(mid);
  // The same tolerance goes into the build and into the chain splitting below; otherwise the edge
  // and chain counts would not be comparable.
  const double tolerance = _fit_tolerance(mid.mesh.vertices);
  const auto build = [&](int threads) {
    return _build_adaptive_patch_surface(mid.mesh, labels, tolerance, {}, mid.cell_matrix, CANONICAL_LOWER,
                                         CANONICAL_UPPER, threads);
  };
  const auto serial = build(1);
  const auto parallel = build(4);
  const std::int64_t patches = labels.maxCoeff() + 1;
  // Labels are dense from 0, so the highest one plus one is the number of faces to expect.
  ASSERT_EQ(serial.faces_built, patches);
  const TopoDS_Shape& shell = parallel.shapes.front();
  EXPECT_TRUE(BRepCheck_Analyzer(shell).IsValid());
  const BSplineFaceCount faces = _count_b_spline_faces(shell);
  EXPECT_EQ(faces.faces, patches);
  EXPECT_EQ(faces.b_spline_faces, patches);
  // Sewn along every interface: one edge per boundary chain.
  const auto chains = _split_cell_boundary_chains(_surface_interface_chains(mid.mesh.faces, labels), mid.mesh.vertices,
                                                  mid.cell_matrix, CANONICAL_LOWER, CANONICAL_UPPER, tolerance);
  // The map keeps a shared edge once, although it is reached from both of its faces. An interface
  // left unsewn would add a second edge and break the count.
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(shell, TopAbs_EDGE, edges);
  EXPECT_EQ(edges.Extent(), static_cast<int>(chains.chains.size()));
  EXPECT_EQ(parallel.cell_boundary_statistics, chains.statistics);

  // Shapes from two builds are distinct objects, so their meshes are compared instead. The
  // equality is exact, which also requires the same vertex and triangle order.
  const auto a = _tessellate_solids(serial.shapes, 0.01);
  const auto b = _tessellate_solids(parallel.shapes, 0.01);
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.faces, b.faces);
}

// The 240 one-triangle patches leave plenty of work for four threads when the first progress
// report throws. The exception must reach the caller with its own type, not as a patch build
// error.
TEST(BuildAdaptivePatchSurface, AnInterruptionFromTheProgressStopsEveryThread) {
  const auto fans = testing::fan_discs(40);
  int calls = 0;
  EXPECT_THROW(_build_adaptive_patch_surface(
                   fans.mesh, fans.patch_per_triangle, 1e-7,
                   [&](double) {
                     ++calls;
                     throw vgr_v2::Interrupted();
                   },
                   vgr_v2::CellMatrix::Identity(), std::nullopt, std::nullopt, 4),
               vgr_v2::Interrupted);
  // A second call would mean that progress was still reported after the interruption.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vgr_app
