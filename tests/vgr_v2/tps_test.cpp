/*
 * Checks how rings become a triangulated periodic surface, first through _triangulate_rings and
 * then through whole TPS objects. Each ring is fanned around an added centre; periodic_facets
 * keeps the rings' own directions, while facets holds the faces after whole rings have been turned
 * to agree with their neighbours. The TPS tests follow that result into Cartesian vertices, the
 * cell box and the topology record, and the last one compares a surface parsed from text with one
 * built directly. Many comparisons are exact, so even a change in the order of the arithmetic can
 * fail them.
 */
#include "vgr_v2/tps.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include "lqx_fixture.hpp"
#include "surface_fixtures.hpp"
#include "vgr_v2/detail/tps.hpp"
#include "vgr_v2/errors.hpp"
#include "vgr_v2/parser.hpp"

namespace vgr_v2 {
namespace {

using testing::cube_arm_rings;
using testing::plane_grid_rings;
using testing::ring_of;

const std::vector<double> kCubic{10, 10, 10}, kRight{90, 90, 90};

Indices rows(std::initializer_list<std::array<std::int64_t, 3>> values) {
  Indices out(static_cast<Eigen::Index>(values.size()), 3);
  Eigen::Index i = 0;
  for (const auto& v : values) out.row(i++) << v[0], v[1], v[2];
  return out;
}

TEST(TriangulateRings, SharesExactlyEqualPointsAndAppendsOneCentrePerRing) {
  // Ring 2 repeats (0.5, 0, 0) as (0.5, -0, 0) and has (1, 0.5, 0), the image
  // of (0, 0.5, 0) one cell further along a.
  const auto t = _triangulate_rings({ring_of({{{0, 0, 0}}, {{0.5, 0, 0}}, {{0, 0.5, 0}}}),
                                     ring_of({{{0.5, -0.0, 0}}, {{1, 0.5, 0}}, {{0.5, 0.5, 0}}, {{0.5, 0, 0}}})});
  Points expected(3 + 1 + 2 + 1, 3);
  expected << 0, 0, 0, 0.5, 0, 0, 0, 0.5, 0, 0.5 / 3, 0.5 / 3, 0,  // ring 1 and its centre
      1, 0.5, 0, 0.5, 0.5, 0,                                      // new points of ring 2
      (0.5 + 1 + 0.5 + 0.5) / 4, (0 + 0.5 + 0.5 + 0) / 4, 0;       // centre over all four points as read
  EXPECT_EQ(t.fractional_vertices, expected);
  // Each face is point, centre, next point. Ring 1 takes vertices 0 to 2 and centre 3. Ring 2
  // reads as 1, 4, 5, 1 with centre 6, since both spellings of (0.5, 0, 0) find vertex 1; its
  // closing face {1, 6, 1} is degenerate and still kept.
  EXPECT_EQ(t.periodic_facets, rows({{0, 3, 1}, {1, 3, 2}, {2, 3, 0}, {1, 6, 4}, {4, 6, 5}, {5, 6, 1}, {1, 6, 1}}));
  EXPECT_EQ(t.periodic_face_regions, (IndexVector(7) << 0, 0, 0, 1, 1, 1, 1).finished());
}

TEST(TriangulateRings, RingsRunningAlongASharedEdgeTheSameWayGetOppositeWindings) {
  const Points first = ring_of({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}});
  const Points same_way = ring_of({{{0, 0, 0}}, {{1, 0, 0}}, {{0, -1, 0}}});
  const Points other_way = ring_of({{{1, 0, 0}}, {{0, 0, 0}}, {{0, -1, 0}}});

  const auto same = _triangulate_rings({first, same_way});
  // Both rings run from 0 to 1, so the second must turn: {0, 5, 1} becomes {1, 5, 0} in facets.
  // Turning swaps the outer corners and leaves the centre in the middle column and the rows in
  // their places.
  EXPECT_EQ(same.periodic_facets, rows({{0, 3, 1}, {1, 3, 2}, {2, 3, 0}, {0, 5, 1}, {1, 5, 4}, {4, 5, 0}}));
  EXPECT_EQ(same.facets, rows({{0, 3, 1}, {1, 3, 2}, {2, 3, 0}, {1, 5, 0}, {4, 5, 1}, {0, 5, 4}}));

  const auto opposite = _triangulate_rings({first, other_way});
  EXPECT_EQ(opposite.facets, opposite.periodic_facets);
}

TEST(TriangulateRings, OrientationFollowsALastInFirstOutWalk) {
  // Ring 0 meets rings 1 and 2; both meet ring 3, which cannot satisfy both
  // (ring 1 asks it to keep, ring 2 to flip). The walk pushes 1 and 2 and
  // pops 2 first, so ring 3 follows ring 2 and ring 1's wish is left broken.
  const std::array<double, 3> A{0, 0, 0}, B{1, 0, 0}, C{1, 1, 0}, D{0, 1, 0}, E{0, -1, 0}, F{1, -1, 0}, G{1, 2, 0},
      H{0, 2, 0};
  const std::vector<Points> rings{ring_of({A, B, C, D}), ring_of({B, A, E, F}), ring_of({D, C, G, H}),
                                  ring_of({F, E, G, H})};
  const auto t = _triangulate_rings(rings);
  // Four points give four faces per ring, so rows 0, 4, 8 and 12 are the first faces of rings 0 to
  // 3.
  auto flipped = [&](Eigen::Index face) { return t.facets.row(face) != t.periodic_facets.row(face); };
  EXPECT_FALSE(flipped(0));
  EXPECT_FALSE(flipped(4));
  EXPECT_FALSE(flipped(8));
  EXPECT_TRUE(flipped(12));
  for (Eigen::Index f = 12; f < 16; ++f) {
    EXPECT_EQ(t.facets.row(f), (Eigen::Matrix<std::int64_t, 1, 3>() << t.periodic_facets(f, 2), t.periodic_facets(f, 1),
                                t.periodic_facets(f, 0))
                                   .finished());
  }
}

TEST(TriangulateRings, ConsistentWindingOnAnOrientableSurface) {
  // Rings of the genus-3 surface in file order have mixed directions.
  auto rings = cube_arm_rings();
  // eval makes a copy first; assigning a reversed view to its own matrix would overwrite rows that
  // are still to be read.
  rings[1] = rings[1].colwise().reverse().eval();
  rings[6] = rings[6].colwise().reverse().eval();
  const auto t = _triangulate_rings(rings);
  // Shows that the input really is mixed, so the next check cannot pass on faces that were
  // consistent from the start.
  EXPECT_FALSE(has_consistent_winding(t.periodic_facets));
  EXPECT_TRUE(has_consistent_winding(t.facets));
}

TEST(TriangulateRings, RejectsRingsWithFewerThanThreePoints) {
  const std::vector<Points> rings{ring_of({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}),
                                  ring_of({{{0, 0, 0}}, {{1, 0, 0}}})};
  try {
    _triangulate_rings(rings);
    ADD_FAILURE();
  } catch (const LQXParseError& error) {
    // The message counts rings from 1: the short ring has index 1 in the vector and is reported as
    // 2.
    EXPECT_STREQ(error.what(), "Кольцо 2 имеет неверную форму.");
  }
  // The constructor must refuse a ring with no points at all by the same exception type.
  EXPECT_THROW(TPS("p", "n", "r", kCubic, kRight, {Points(0, 3)}), LQXParseError);
}

TEST(TPS, ConstructionFillsGeometryCellAndTopology) {
  const TPS s("file.lqx", "arms_#1", "12 rings", {2, 3, 4}, {80, 85, 95}, cube_arm_rings());
  EXPECT_EQ(s.ring_types, std::vector<std::string>(12, ""));
  EXPECT_EQ(s.ring_sizes, std::vector<std::int64_t>(12, 4));
  EXPECT_EQ(s.bound_sizes, (std::array{2.0, 3.0, 4.0}));
  EXPECT_EQ(s.bound_degrees, (std::array{80.0, 85.0, 95.0}));
  EXPECT_EQ(s.vertices, transform_points(s.fractional_vertices, s.ocs));
  EXPECT_EQ(s.mesh.vertices, s.vertices);
  EXPECT_EQ(s.mesh.faces, s.facets);
  EXPECT_EQ(s.facets.rows(), 48);

  const auto coords = s.true_coords();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(coords[static_cast<std::size_t>(k)], Eigen::RowVector3d(s.ocs.row(k)));

  // Comparing the text also fixes the order of the keys. 8 corners and 12 centres give 20
  // vertices, 48 faces sharing each edge in pairs give 48 * 3 / 2 = 72 edges, and 20 - 72 + 48 =
  // -4 = 2 - 2 * 3 gives genus 3.
  EXPECT_EQ(s.topology_info.dump(),
            R"({"genus":3,"euler_characteristic":-4,"connected_components":1,"periodic_manifold":true,)"
            R"("vertices":20,"edges":72,"faces":48})");
  EXPECT_FALSE(s.is_smoothed());
  EXPECT_TRUE(s.smoothing_info.is_null());
}

TEST(TPS, CellIsTheCentredBoxOfTheCellVectors) {
  const TPS s("p", "n", "r", {2, 3, 4}, {70, 80, 100}, plane_grid_rings(1));
  const TriangleMesh& cell = s.cell;
  ASSERT_EQ(cell.vertices.rows(), 8);
  Points fractional(8, 3);
  fractional << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1;
  fractional.array() -= 0.5;
  // Points are rows and so stand to the left of the cell matrix; the shift by 0.5 puts the box's
  // centre at the origin.
  EXPECT_TRUE(cell.vertices.isApprox(fractional * s.ocs, 1e-15));
  EXPECT_EQ(cell.faces, rows({{0, 2, 1},
                              {0, 3, 2},
                              {4, 5, 6},
                              {4, 6, 7},
                              {0, 1, 5},
                              {0, 5, 4},
                              {3, 7, 6},
                              {3, 6, 2},
                              {0, 4, 7},
                              {0, 7, 3},
                              {1, 2, 6},
                              {1, 6, 5}}));
  EXPECT_TRUE(is_watertight(cell.faces));
  EXPECT_TRUE(has_consistent_winding(cell.faces));
  // The absolute values compare the size of the volume and leave its sign, which depends on the
  // winding, open.
  EXPECT_NEAR(std::fabs(signed_volume(cell)), std::fabs(s.ocs.determinant()), 1e-12);
  EXPECT_NEAR(cell.vertices.colwise().mean().norm(), 0.0, 1e-15);
}

TEST(TPS, PlaneGridIsATorusAndAnOpenPatchHasNoGenus) {
  const TPS plane("p", "n", "r", kCubic, kRight, plane_grid_rings(3));
  EXPECT_EQ(plane.topology_info["genus"], 1);
  EXPECT_EQ(plane.topology_info["euler_characteristic"], 0);
  // Corners a whole cell apart count once, so the 4 x 4 corner grid gives 9 vertices and the ring
  // centres 9 more; with 36 faces and 54 edges, 18 - 54 + 36 = 0.
  EXPECT_EQ(plane.topology_info["vertices"], 9 + 9);

  // Two rings of the cube surface alone: an open strip with border edges.
  auto rings = cube_arm_rings();
  // These are the walls y = 0.25 and y = 0.75 of the arm along x. They share no point, hence two
  // components, and their border edges leave the genus null.
  rings.resize(2);
  const TPS patch("p", "n", "r", kCubic, kRight, rings);
  EXPECT_TRUE(patch.topology_info["genus"].is_null());
  EXPECT_EQ(patch.topology_info["periodic_manifold"], false);
  EXPECT_EQ(patch.topology_info["connected_components"], 2);
}

TEST(TPS, ParserBuildsTheSameSurfaceAsDirectConstruction) {
  vgr_v2::testing::TempDir dir;
  std::string text = "3D surface arms: 12 rings\n2 3 4\n80 85 95\n";
  for (const auto& ring : cube_arm_rings()) {
    text += "RING 4 square\n";
    for (Eigen::Index v = 0; v < ring.rows(); ++v) {
      // to_string writes six decimals, which hold 0.25, 0.75 and 1.25 exactly, so the parsed
      // points can equal the built ones to the last bit.
      text += std::to_string(ring(v, 0)) + " " + std::to_string(ring(v, 1)) + " " + std::to_string(ring(v, 2)) + "\n";
    }
  }
  const Parser parser(dir.write("arms.lqx", text));
  // The expected name is the header up to its colon, with underscores for spaces and _#1 added.
  const TPS direct(parser.path, "3D_surface_arms_#1", "12 rings", {2, 3, 4}, {80, 85, 95}, cube_arm_rings(),
                   std::vector<std::string>(12, "square"));
  const TPS& read = parser.surfaces.at(0);
  EXPECT_EQ(read.name, direct.name);
  EXPECT_EQ(read.ring_types, direct.ring_types);
  EXPECT_EQ(read.ocs, direct.ocs);
  EXPECT_EQ(read.fractional_vertices, direct.fractional_vertices);
  EXPECT_EQ(read.facets, direct.facets);
  EXPECT_EQ(read.topology_info, direct.topology_info);
}

}  // namespace
}  // namespace vgr_v2
