/*
 * Checks the mesh helpers on shapes small enough to work out by hand: merging of rows and
 * vertices, face masks, edge use, components, areas, volumes and distances. Several tests start
 * from one closed tetrahedron and then turn or drop a face to see which property gives way. Vertex
 * removal and concatenation are also checked to carry the per-vertex data along with the
 * renumbered faces.
 */
#include "vgr_v2/triangle_mesh.hpp"

#include <gtest/gtest.h>

namespace vgr_v2 {
namespace {

// A closed tetrahedron with outward winding.
TriangleMesh tetrahedron() {
  Points v(4, 3);
  v << 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1;
  Indices f(4, 3);
  f << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
  return TriangleMesh(v, f);
}

TEST(MeshToolkit, UniqueRowsSortsAndTreatsSignedZerosAsEqual) {
  Points p(4, 3);
  p << 1, 0, 0, -0.0, 0, 0, 0.0, 0, 0, 0.5, 2, 0;
  const auto u = unique_rows(p);
  ASSERT_EQ(u.rows.rows(), 3);
  EXPECT_EQ(u.rows(0, 0), 0.0);
  EXPECT_FALSE(std::signbit(u.rows(0, 0)));
  EXPECT_EQ(u.rows(1, 0), 0.5);
  // The sorted rows start with 0, 0.5 and 1, so input rows 0 to 3 map to 2, 0, 0 and 1.
  EXPECT_EQ(u.inverse(0), 2);
  EXPECT_EQ(u.inverse(1), 0);
  EXPECT_EQ(u.inverse(2), 0);
  EXPECT_EQ(u.inverse(3), 1);
}

TEST(MeshToolkit, FaceMasksFindDegenerateAndRepeatedFaces) {
  Indices f(5, 3);
  f << 0, 1, 2, 2, 0, 1, 0, 0, 3, 1, 2, 3, 3, 2, 1;
  const std::vector<bool> degenerate{false, false, true, false, false};
  // Corner order and direction do not count: {2, 0, 1} repeats face 0 and {3, 2, 1} is face 3
  // reversed. The first of each pair stays unmarked, so removal keeps three of five.
  const std::vector<bool> duplicate{false, true, false, false, true};
  EXPECT_EQ(degenerate_face_mask(f), degenerate);
  EXPECT_EQ(duplicate_face_mask(f), duplicate);
  EXPECT_EQ(remove_faces(f, duplicate).rows(), 3);
}

TEST(MeshToolkit, UnreferencedVerticesGoWithTheirData) {
  auto mesh = tetrahedron();
  mesh.faces.resize(1, 3);
  mesh.faces << 3, 1, 2;
  mesh.point_data["h"] = Vector::LinSpaced(4, 0, 3);
  const auto out = remove_unreferenced_vertices(mesh);
  ASSERT_EQ(out.vertex_count(), 3);
  // Vertex 0 goes and 1, 2, 3 become 0, 1, 2, so the face 3, 1, 2 reads 2, 0, 1, and old vertex 1
  // brings its value 1 to row 0.
  EXPECT_EQ(out.faces(0, 0), 2);
  EXPECT_EQ(out.faces(0, 1), 0);
  EXPECT_EQ(out.point_data.at("h")(0), 1.0);
}

TEST(MeshToolkit, MergeKeepsFirstOccurrenceAndFaceCount) {
  Points v(4, 3);
  v << 0, 0, 0, 1, 0, 0, 0.0000004, 0, 0, 0, 1, 0;
  Indices f(2, 3);
  f << 0, 1, 3, 2, 3, 1;
  const auto out = merge_vertices(TriangleMesh(v, f), 5);
  EXPECT_EQ(out.vertex_count(), 3);
  // Vertex 2, at x = 4e-7, joins vertex 0. Face {2, 3, 1} becomes {0, 2, 1}, the first triangle
  // turned over, and merging must not drop it.
  EXPECT_EQ(out.face_count(), 2);
  EXPECT_EQ(out.faces(1, 0), 0);
}

TEST(MeshToolkit, ClosedMeshProperties) {
  auto mesh = tetrahedron();
  EXPECT_TRUE(is_watertight(mesh.faces));
  EXPECT_TRUE(has_consistent_winding(mesh.faces));
  EXPECT_NEAR(signed_volume(mesh), 1.0 / 6.0, 1e-15);
  // Three right triangles of area 1/2 and a slanted one of side sqrt(2), whose area is sqrt(3) /
  // 2.
  EXPECT_NEAR(surface_area(mesh), 1.5 + std::sqrt(3.0) / 2.0, 1e-12);
  // Turning one face makes its edges run the same way as in its neighbours, yet each edge still
  // has two faces, so the winding check fails and the watertight check holds.
  std::swap(mesh.faces(0, 1), mesh.faces(0, 2));
  EXPECT_FALSE(has_consistent_winding(mesh.faces));
  EXPECT_TRUE(is_watertight(mesh.faces));
  mesh.faces.conservativeResize(3, 3);
  EXPECT_FALSE(is_watertight(mesh.faces));
}

TEST(MeshToolkit, ComponentsAndConcatenation) {
  auto a = tetrahedron();
  auto b = tetrahedron();
  b.vertices.col(0).array() += 5.0;
  a.point_data["h"] = Vector::Zero(4);
  b.point_data["h"] = Vector::Ones(4);
  const auto both = concatenate({a, b});
  ASSERT_EQ(both.vertex_count(), 8);
  // The second mesh's faces shift by the 4 vertices of the first; data row 5 is its vertex 1.
  EXPECT_EQ(both.faces(4, 0), 4);
  EXPECT_EQ(both.point_data.at("h")(5), 1.0);
  std::int64_t count = 0;
  const auto labels = edge_connected_components(both.faces, both.vertex_count(), &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(labels(0), 0);
  EXPECT_EQ(labels(7), 1);
}

TEST(MeshToolkit, PointTriangleDistanceInEveryRegion) {
  const Point a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
  struct Case {
    Point p;
    double squared;
  };
  const std::vector<Case> cases{
      {Point(0.5, 0.5, 3), 9.0},      // over the face
      {Point(-1, -1, 0), 2.0},        // beyond corner a
      {Point(3, -1, 0), 2.0},         // beyond corner b
      {Point(1, -2, 1), 5.0},         // beyond side ab
      {Point(2, 2, 0), 2.0},          // beyond side bc
      {Point(-3, 1, 0), 9.0},         // beyond side ca
  };
  for (const Case& item : cases) {
    EXPECT_NEAR(point_triangle_squared_distance(item.p, a, b, c), item.squared, 1e-12) << item.p;
  }
  // A triangle collapsed to a segment is measured as that segment.
  EXPECT_NEAR(point_triangle_squared_distance(Point(1, 1, 0), a, b, Point(1, 0, 0)), 1.0, 1e-12);
  EXPECT_NEAR(point_triangle_squared_distance(Point(0, 0, 1), a, a, a), 1.0, 1e-12);
}

TEST(MeshToolkit, EdgeUseCentroidAndCollapsedFaces) {
  const TriangleMesh closed = tetrahedron();
  EXPECT_TRUE(edge_use(closed.faces).watertight);
  EXPECT_TRUE(edge_use(closed.faces).consistent_winding);
  EXPECT_FALSE(edge_use(closed.faces.topRows(3)).watertight);
  EXPECT_FALSE(edge_use(reversed_faces(closed.faces.topRows(1)).eval()).watertight);
  Indices flipped = closed.faces;
  flipped.row(0) = reversed_faces(closed.faces.topRows(1)).row(0);
  EXPECT_TRUE(edge_use(flipped).watertight);
  EXPECT_FALSE(edge_use(flipped).consistent_winding);
  // An empty face list has no open edge, but it must not count as closed.
  EXPECT_FALSE(edge_use(Indices(0, 3)).watertight);

  // Two triangles of areas 2 and 1 with centroids at x = 1 and x = 4.
  Points v(6, 3);
  v << 0, 0, 0, 3, 0, 0, 0, 4.0 / 3, 0, 3, 0, 0, 6, 0, 0, 3, 2.0 / 3, 0;
  Indices f(2, 3);
  f << 0, 1, 2, 3, 4, 5;
  // (2 * 1 + 1 * 4) / 3 = 2, while an unweighted mean of the centroids would give 2.5.
  EXPECT_NEAR(area_weighted_centroid(TriangleMesh(v, f))[0], (2 * 1.0 + 1 * 4.0) / 3, 1e-12);

  // A needle 1e-9 high over a side of 1, a point, and a fair triangle.
  Points w(6, 3);
  w << 0, 0, 0, 1, 0, 0, 0.5, 1e-9, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1;
  Indices g(3, 3);
  g << 0, 1, 2, 0, 3, 3, 0, 4, 5;
  // The needle's height of 1e-9 lies under the bound 1e-8, though its three corners are distinct.
  EXPECT_EQ(collapsed_face_mask(TriangleMesh(w, g), 1e-8), (std::vector<bool>{true, true, false}));
}

}  // namespace
}  // namespace vgr_v2
