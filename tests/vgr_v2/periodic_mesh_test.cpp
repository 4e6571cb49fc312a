/*
 * Checks a periodic triangle mesh whose faces name shared master points plus whole-cell shifts.
 * The tests follow the data: coordinates are reduced to masters and shifts, face sides become edge
 * descriptors, and descriptors are grouped into a topology, on which the checks of refinement, the
 * uncut mesh and the surface summary build. A closed surface must stay closed and keep its area
 * when refined. Row order matters, since edge ids, child faces and uncut vertices are compared by
 * position.
 */
#include "vgr_v2/periodic_mesh.hpp"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "surface_fixtures.hpp"
#include "vgr_v2/adjacency.hpp"
#include "vgr_v2/detail/periodic_mesh.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_v2 {
namespace {

using testing::cube_arm_rings;

const std::vector<double> kCubic{10, 10, 10}, kRight{90, 90, 90};

// A closed surface of 48 faces, 72 edges and 20 masters. The cell has unequal lengths and oblique
// angles, so a mix-up of axes shows in positions and areas.
PeriodicMesh cube_arm_mesh() {
  return PeriodicMesh::from_surface(TPS("p", "n", "r", {2, 3, 4}, {80, 85, 95}, cube_arm_rings()));
}

// Sums half the cross-product length over the Cartesian triangles. Splitting flat faces must keep
// this sum, so it reveals lost or overlapping children.
double total_area(const PeriodicMesh& mesh) {
  const FaceTriangles t = mesh.triangles();
  double area = 0.0;
  for (Eigen::Index f = 0; f < t.rows(); ++f) {
    const Eigen::Vector3d p0 = t.row(f).segment<3>(0), p1 = t.row(f).segment<3>(3), p2 = t.row(f).segment<3>(6);
    area += 0.5 * (p1 - p0).cross(p2 - p0).norm();
  }
  return area;
}

TEST(CanonicalFractional, SnapsNearCellFacesAndSharesImages) {
  struct Case {
    double x, master_x;
    std::int64_t shift_x;
  };
  // A coordinate splits into master + shift, with the master in [0, 1): -1.25 = 0.75 - 2. Values
  // about 1e-5 from a cell face snap onto it, so 0.99999 becomes 0 with shift 1, while 0.99998
  // stays. Masters are rounded to seven decimals, where 0.12345675 and 1.12345675 meet in
  // 0.1234568.
  const Case cases[] = {
      {0.99999, 0.0, 1},
      {-0.00001, 0.0, 0},
      {1.0, 0.0, 1},
      {0.99998, 0.99998, 0},
      {1e-7, 0.0, 0},
      {-0.0, 0.0, 0},
      {2.5, 0.5, 2},
      {-1.25, 0.75, -2},
      {0.12345675, 0.1234568, 0},
      {1.12345675, 0.1234568, 1},  // both images of one point share a key
  };
  Points points(std::size(cases), 3);
  for (std::size_t i = 0; i < std::size(cases); ++i) points.row(static_cast<Eigen::Index>(i)) << cases[i].x, 0.3, 0.4;
  const auto canonical = _canonical_fractional(points);
  ASSERT_EQ(canonical.masters.rows(), 5);  // 0, 0.1234568, 0.5, 0.75, 0.99998
  for (Eigen::Index m = 1; m < canonical.masters.rows(); ++m) {
    EXPECT_LT(canonical.masters(m - 1, 0), canonical.masters(m, 0));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].x);
    const auto r = static_cast<Eigen::Index>(i);
    const Eigen::RowVector3d master = canonical.masters.row(canonical.index(r));
    EXPECT_EQ(master, Eigen::RowVector3d(cases[i].master_x, 0.3, 0.4));
    // Needed besides the equality above, because -0.0 == 0.0 holds although the bits differ.
    EXPECT_FALSE(std::signbit(master(0)));
    EXPECT_EQ(canonical.shifts.row(r), (Eigen::Matrix<std::int64_t, 1, 3>(cases[i].shift_x, 0, 0)));
  }
}

TEST(CanonicalFractional, HugeAndNonFiniteCoordinatesStayDefined) {
  // Such points come from files with coordinates near the double limits
  // (a ring centre can overflow to infinity).
  Points points(5, 3);
  const double inf = std::numeric_limits<double>::infinity();
  points << 1e300, 0.25, 0.5,   //
      -1e30, 0.25, 0.5,         //
      inf, 0.25, 0.5,           //
      std::nan(""), 0.25, 0.5,  //
      0.0, 0.25, 0.5;
  // All five points meet in one master: doubles this large have no fractional part, so the
  // coordinate becomes 0, and infinity and NaN are given 0 too. Shifts clamp at 2^53 in size, and
  // NaN gets 0, because converting such doubles to int64 directly is undefined.
  const auto canonical = _canonical_fractional(points);
  ASSERT_EQ(canonical.masters.rows(), 1);
  EXPECT_EQ(canonical.masters.row(0), Eigen::RowVector3d(0.0, 0.25, 0.5));
  const std::int64_t limit = std::int64_t{1} << 53;
  EXPECT_EQ(canonical.shifts.col(0), (IndexVector(5) << limit, -limit, limit, 0, 0).finished());
}

TEST(EdgeDescriptors, DoNotDependOnTheImageAFaceUses) {
  Indices faces(4, 3);
  faces << 0, 1, 2,  //
      0, 1, 2,       // the same face one cell further along b
      2, 1, 3,       // a neighbour across edge (1, 2), traversed the other way
      0, 0, 1;       // an edge between two images of master 0
  FaceShifts shifts(4, 9);
  shifts << 0, 0, 0, 1, 0, 0, 1, 0, 0,  //
      0, 1, 0, 1, 1, 0, 1, 1, 0,        //
      3, 0, 0, 3, 0, 0, 3, 1, 0,        //
      0, 0, 0, 1, 0, 0, 0, 0, 0;
  // Row 3 * f + k describes the side of face f from corner k to the next one as (lower master,
  // higher master, shift of the higher minus shift of the lower). Only the difference enters, so
  // moving a whole face by a cell changes nothing.
  const EdgeDescriptors d = _edge_descriptors(faces, shifts);
  EXPECT_EQ(d.middleRows(0, 3), d.middleRows(3, 3));
  using Row = Eigen::Matrix<std::int64_t, 1, 5>;
  EXPECT_EQ(d.row(0), (Row() << 0, 1, 1, 0, 0).finished());
  EXPECT_EQ(d.row(1), (Row() << 1, 2, 0, 0, 0).finished());
  EXPECT_EQ(d.row(2), (Row() << 0, 2, 1, 0, 0).finished());
  EXPECT_EQ(d.row(6), d.row(1));                              // shared edge seen from the neighbour
  // Both ends are master 0, so the master order cannot fix a direction, and the same edge could
  // read as (1,0,0) or (-1,0,0). One sign has to be chosen, or two faces sharing such an edge
  // would not match.
  EXPECT_EQ(d.row(9), (Row() << 0, 0, -1, 0, 0).finished());  // delta (1,0,0) is the backward direction
  EXPECT_EQ(d.row(11), (Row() << 0, 1, 0, 0, 0).finished());  // (1 -> 0) stored as (0 -> 1)
}

// Straightforward reference: a map from descriptor to occurrences.
void expect_topology_matches_reference(const PeriodicMesh& mesh) {
  const Topology topo = mesh.topology();
  const EdgeDescriptors d = _edge_descriptors(mesh.faces, mesh.face_shifts);
  // The map's lexicographic key order is the expected numbering of the edges. Occurrences are
  // appended in ascending order, so front() is the first one.
  std::map<std::array<std::int64_t, 5>, std::vector<std::int64_t>> edges;
  for (Eigen::Index o = 0; o < d.rows(); ++o) {
    edges[{d(o, 0), d(o, 1), d(o, 2), d(o, 3), d(o, 4)}].push_back(o);
  }
  ASSERT_EQ(topo.edge_descriptors.rows(), static_cast<Eigen::Index>(edges.size()));
  Eigen::Index e = 0, m = 0;
  for (const auto& [key, occurrences] : edges) {
    for (int c = 0; c < 5; ++c) ASSERT_EQ(topo.edge_descriptors(e, c), key[static_cast<std::size_t>(c)]);
    ASSERT_EQ(topo.edge_counts(e), static_cast<std::int64_t>(occurrences.size()));
    ASSERT_EQ(topo.first_occurrences(e), occurrences.front());
    for (auto o : occurrences) ASSERT_EQ(topo.face_edge_ids(o / 3, o % 3), e);
    // Only edges with exactly two occurrences get an adjacency row, in edge order; m counts those
    // rows while e counts edges. Borders and edges of three or more faces are left out.
    if (occurrences.size() == 2) {
      ASSERT_LT(m, topo.manifold_edge_ids.size());
      ASSERT_EQ(topo.manifold_edge_ids(m), e);
      ASSERT_EQ(topo.adjacency(m, 0), occurrences[0] / 3);
      ASSERT_EQ(topo.adjacency(m, 1), occurrences[1] / 3);
      ++m;
    }
    ++e;
  }
  EXPECT_EQ(topo.manifold_edge_ids.size(), m);
  EXPECT_EQ(topo.adjacency.rows(), m);
}

TEST(Topology, MatchesAReferenceOnClosedAndRandomMeshes) {
  {
    SCOPED_TRACE("closed genus-3 surface");
    const PeriodicMesh mesh = cube_arm_mesh();
    expect_topology_matches_reference(mesh);
    const Topology topo = mesh.topology();
    EXPECT_EQ(topo.edge_descriptors.rows(), 72);
    EXPECT_TRUE((topo.edge_counts.array() == 2).all());
  }
  // Random connectivity with repeated edges, small and large shift
  // differences (the last too wide for the packed sort key).
  std::mt19937_64 random(12345);
  // Shifts lie in -spread..spread, so a difference can reach twice that, about two million for the
  // last value. Small spreads make descriptors repeat, which exercises edges with more than one
  // occurrence.
  for (const std::int64_t spread : {std::int64_t{1}, std::int64_t{3}, std::int64_t{1000}, std::int64_t{1} << 20}) {
    SCOPED_TRACE(spread);
    const Eigen::Index face_total = 300, master_total = 9;
    Indices faces(face_total, 3);
    FaceShifts shifts(face_total, 9);
    for (Eigen::Index f = 0; f < face_total; ++f) {
      for (int k = 0; k < 3; ++k) faces(f, k) = static_cast<std::int64_t>(random() % master_total);
      for (int c = 0; c < 9; ++c) {
        shifts(f, c) = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(2 * spread + 1)) - spread;
      }
    }
    expect_topology_matches_reference(
        PeriodicMesh(Points::Zero(master_total, 3), faces, shifts, CellMatrix::Identity()));
  }
  expect_topology_matches_reference(
      PeriodicMesh(Points(0, 3), Indices(0, 3), FaceShifts(0, 9), CellMatrix::Identity()));
}

TEST(Refine, UniformSubdivisionOfAClosedSurface) {
  PeriodicMesh mesh = cube_arm_mesh();
  const auto regions = *mesh.face_regions;
  const double area = total_area(mesh);
  const auto result = mesh.refine();
  EXPECT_EQ(result.marked_faces, 48);
  EXPECT_EQ(result.split_edges, 72);
  EXPECT_EQ(mesh.face_count(), 4 * 48);
  EXPECT_EQ(mesh.master_count(), 20 + 72);
  // Children are stored in blocks in the order of their parents, four per face here, so child f
  // comes from parent f / 4 and inherits its region.
  for (Eigen::Index f = 0; f < mesh.face_count(); ++f) EXPECT_EQ((*mesh.face_regions)(f), regions(f / 4));
  EXPECT_NEAR(total_area(mesh), area, 1e-12 * area);
  const Topology topo = mesh.topology();
  EXPECT_TRUE((topo.edge_counts.array() == 2).all());
  // Refinement must not change V - E + F: 92 - 288 + 192 = -4, which is 2 - 2 * 3 for genus 3.
  EXPECT_EQ(mesh.master_count() - topo.edge_descriptors.rows() + mesh.face_count(), -4);

  // A second level keeps the surface closed too.
  mesh.refine();
  EXPECT_EQ(mesh.face_count(), 16 * 48);
  EXPECT_TRUE((mesh.topology().edge_counts.array() == 2).all());
  EXPECT_NEAR(total_area(mesh), area, 1e-12 * area);
}

TEST(Refine, OneMarkedFaceSplitsItsNeighboursInTwo) {
  PeriodicMesh mesh = cube_arm_mesh();
  const double area = total_area(mesh);
  const auto result = mesh.refine(std::vector<std::int64_t>{5});
  EXPECT_EQ(result.marked_faces, 1);
  EXPECT_EQ(result.split_edges, 3);
  // The marked face becomes four (+3) and each of its three neighbours becomes two (+3). Without
  // splitting the neighbours, the new midpoints would hang on their unsplit sides.
  EXPECT_EQ(mesh.face_count(), 48 + 3 + 3);
  EXPECT_EQ(mesh.master_count(), 23);
  EXPECT_TRUE((mesh.topology().edge_counts.array() == 2).all());  // conforming
  EXPECT_NEAR(total_area(mesh), area, 1e-12 * area);
}

TEST(Refine, EmptyMarkedSetChangesNothingAndBadIndexesThrow) {
  PeriodicMesh mesh = cube_arm_mesh();
  const PeriodicMesh before = mesh.copy();
  // An empty list means no faces, unlike a call without an argument, which marks all of them.
  const auto result = mesh.refine(std::vector<std::int64_t>{});
  EXPECT_EQ(result.marked_faces, 0);
  EXPECT_EQ(result.split_edges, 0);
  EXPECT_EQ(mesh.faces, before.faces);
  EXPECT_EQ(mesh.master_vertices, before.master_vertices);
  // Valid indexes are 0 to 47. The faces must be unchanged after both throws, so indexes have to
  // be checked before the faces are edited.
  EXPECT_THROW(mesh.refine(std::vector<std::int64_t>{48}), std::out_of_range);
  EXPECT_THROW(mesh.refine(std::vector<std::int64_t>{-1}), std::out_of_range);
  EXPECT_EQ(mesh.faces, before.faces);
}

// Face 0 is (a, b, c); each split slot gets a neighbour across it, which is
// marked (or face 0 itself for all three slots). Returns face 0's children.
std::vector<std::array<Eigen::RowVector3d, 3>> children_of(const std::array<Eigen::RowVector3d, 3>& corners, int mask) {
  // Bit s of mask asks for a split of side s, from corner s to the next one. For masks below 7
  // face 0 stays unmarked and its sides are split only through marked neighbours. A marked face
  // has all its sides split, which is why mask 7 can mark face 0 directly.
  Points masters(3, 3);
  for (int k = 0; k < 3; ++k) masters.row(k) = corners[static_cast<std::size_t>(k)];
  std::vector<std::array<std::int64_t, 3>> faces{{0, 1, 2}};
  std::vector<std::int64_t> marked;
  for (int s = 0; s < 3; ++s) {
    if (!(mask & (1 << s)) || mask == 7) continue;
    // The new corner p + q - r is r mirrored through the midpoint of the side, so the neighbour
    // lies across it. Its face runs q, p, against face 0's direction, as on a consistently
    // oriented surface.
    const int p = s, q = (s + 1) % 3, r = (s + 2) % 3;
    masters.conservativeResize(masters.rows() + 1, 3);
    masters.row(masters.rows() - 1) = masters.row(p) + masters.row(q) - masters.row(r);
    marked.push_back(static_cast<std::int64_t>(faces.size()));
    faces.push_back({q, p, masters.rows() - 1});
  }
  if (mask == 7) marked.push_back(0);
  Indices face_rows(static_cast<Eigen::Index>(faces.size()), 3);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    face_rows.row(static_cast<Eigen::Index>(f)) << faces[f][0], faces[f][1], faces[f][2];
  }
  PeriodicMesh mesh(masters, face_rows, FaceShifts::Zero(face_rows.rows(), 9), CellMatrix::Identity());
  mesh.refine(marked);
  const FaceTriangles t = mesh.fractional_triangles();
  std::vector<std::array<Eigen::RowVector3d, 3>> out;
  // Each split side adds one child to the original face, and the children of face 0 come first in
  // the refined mesh.
  for (int c = 0; c <= std::popcount(static_cast<unsigned>(mask)); ++c) {
    out.push_back({t.row(c).segment<3>(0), t.row(c).segment<3>(3), t.row(c).segment<3>(6)});
  }
  return out;
}

TEST(Refine, ChildrenTableAndShorterDiagonal) {
  using P = Eigen::RowVector3d;
  struct Case {
    const char* what;
    std::array<P, 3> corners;
    int mask;
    std::vector<std::array<const char*, 3>> children;
  };
  // Dyadic coordinates, so midpoints and distance ties are exact.
  const std::array<P, 3> any{P(0, 0, 0.5), P(0.5, 0, 0.5), P(0.125, 0.375, 0.5)};
  // m0, m1 and m2 are the midpoints of ab, bc and ca. With two split sides, the corner between
  // them is cut off and the remaining quadrilateral is divided along its shorter diagonal. In
  // 'mask 3 other' m0-c has squared length 0.066 and beats a-m1 with 0.251; in 'mask 3 tie' both
  // are 0.3125 and a-m1 is taken. The tie cases pin that choice, and the order of corners is
  // compared too, so the winding may not flip.
  const Case cases[] = {
      {"mask 0 neighbour only", any, 0, {{"a", "b", "c"}}},
      {"mask 1", any, 1, {{"a", "m0", "c"}, {"m0", "b", "c"}}},
      {"mask 2", any, 2, {{"a", "b", "m1"}, {"a", "m1", "c"}}},
      {"mask 4", any, 4, {{"a", "b", "m2"}, {"b", "c", "m2"}}},
      {"mask 7", any, 7, {{"a", "m0", "m2"}, {"m0", "b", "m1"}, {"m2", "m1", "c"}, {"m0", "m1", "m2"}}},
      {"mask 3 tie",
       {P(0, 0, 0), P(0.5, 0, 0), P(0.5, 0.5, 0)},
       3,
       {{"m0", "b", "m1"}, {"a", "m0", "m1"}, {"a", "m1", "c"}}},
      {"mask 3 other",
       {P(0, 0, 0), P(0.5, 0, 0), P(0.5, 0.0625, 0)},
       3,
       {{"m0", "b", "m1"}, {"a", "m0", "c"}, {"m0", "m1", "c"}}},
      {"mask 5 tie",
       {P(0, 0, 0), P(0.5, 0, 0), P(0, 0.5, 0)},
       5,
       {{"m2", "a", "m0"}, {"m0", "b", "c"}, {"m0", "c", "m2"}}},
      {"mask 5 other",
       {P(0, 0, 0), P(0.0625, 0, 0), P(0, 0.5, 0)},
       5,
       {{"m2", "a", "m0"}, {"m0", "b", "m2"}, {"b", "c", "m2"}}},
      {"mask 6 tie",
       {P(0, 0, 0), P(0.5, 0, 0), P(0.25, 0.5, 0)},
       6,
       {{"m1", "c", "m2"}, {"a", "b", "m1"}, {"a", "m1", "m2"}}},
      {"mask 6 other",
       {P(0, 0, 0), P(0.5, 0, 0), P(0.5, 0.5, 0)},
       6,
       {{"m1", "c", "m2"}, {"a", "b", "m2"}, {"b", "m1", "m2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto& [a, b, cc] = c.corners;
    const std::map<std::string, P> named{
        {"a", a}, {"b", b}, {"c", cc}, {"m0", 0.5 * (a + b)}, {"m1", 0.5 * (b + cc)}, {"m2", 0.5 * (cc + a)}};
    const auto children = children_of(c.corners, c.mask);
    ASSERT_EQ(children.size(), c.children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(children[i][k], named.at(c.children[i][k])) << "child " << i << " corner " << k;
      }
    }
  }
}

TEST(Refine, MidpointOfAnEdgeSeenThroughTwoImagesGetsOneMasterAndTwoShifts) {
  // Masters P = 0.9 and Q = 0.1 along a; face 0 sees edge P-Q at x 0.9..1.1,
  // face 1 at -0.1..0.1.
  Points masters(4, 3);
  masters << 0.9, 0.5, 0.5, 0.1, 0.5, 0.5, 0.0, 0.25, 0.5, 0.0, 0.75, 0.5;
  Indices faces(2, 3);
  faces << 0, 1, 2, 1, 0, 3;
  FaceShifts shifts(2, 9);
  // Face 0 places Q one cell up, face 1 places P one cell back. The shift of Q minus that of P is
  // +1 in both, so both faces give the descriptor (0, 1, 1, 0, 0).
  shifts << 0, 0, 0, 1, 0, 0, 1, 0, 0,  //
      0, 0, 0, -1, 0, 0, 0, 0, 0;
  PeriodicMesh mesh(masters, faces, shifts, CellMatrix::Identity());
  mesh.refine(std::vector<std::int64_t>{0});
  // Edge (P, Q, +1) has the smallest id and gets the first new master, unwrapped.
  EXPECT_EQ(mesh.master_vertices.row(4), Eigen::RowVector3d(1.0, 0.5, 0.5));
  ASSERT_EQ(mesh.face_count(), 4 + 2);
  const FaceTriangles t = mesh.fractional_triangles();
  // Face 1's children (rows 4, 5) use master 4 one cell back, at x = 0.
  bool found = false;
  for (Eigen::Index f = 4; f < 6; ++f) {
    for (int k = 0; k < 3; ++k) {
      if (mesh.faces(f, k) != 4) continue;
      found = true;
      EXPECT_EQ(mesh.face_shifts(f, 3 * k), -1);
      EXPECT_EQ(t(f, 3 * k), 0.0);
    }
  }
  EXPECT_TRUE(found);
  // Halves of the three split edges, three inner edges, one splitting face 1
  // and its two untouched edges: the halves of P-Q are shared.
  EXPECT_EQ(mesh.topology().edge_descriptors.rows(), 6 + 3 + 1 + 2);
}

TEST(UncutMesh, OneVertexPerMasterAndShiftInAscendingOrder) {
  Points masters(4, 3);
  masters << 0.1, 0.1, 0.5, 0.6, 0.1, 0.5, 0.6, 0.6, 0.5, 0.1, 0.6, 0.5;
  Indices faces(2, 3);
  faces << 2, 0, 1, 0, 2, 3;
  FaceShifts shifts(2, 9);
  shifts << 0, 0, 0, 1, 0, 0, 0, 0, 0,  // master 0 one cell along a
      0, 0, 0, 0, 0, 0, 0, 0, 0;
  CellMatrix cell = CellMatrix::Identity() * 2.0;
  // Each used pair of master and shift becomes one vertex at (master + shift) times the cell,
  // numbered by master, then by shift. Master 0 occurs with two shifts and takes vertices 0 and 1,
  // at 2 * 0.1 and 2 * 1.1 along a, which moves masters 1, 2, 3 to vertices 2, 3, 4.
  const TriangleMesh uncut = PeriodicMesh(masters, faces, shifts, cell).to_uncut_mesh();
  Points expected(5, 3);
  expected << 0.2, 0.2, 1.0,  // (0, 0 0 0)
      2.2, 0.2, 1.0,          // (0, 1 0 0)
      1.2, 0.2, 1.0, 1.2, 1.2, 1.0, 0.2, 1.2, 1.0;
  EXPECT_TRUE(uncut.vertices.isApprox(expected, 1e-15));
  Indices expected_faces(2, 3);
  expected_faces << 3, 1, 2, 0, 3, 4;  // master 2 shared, master 0 not
  EXPECT_EQ(uncut.faces, expected_faces);
}

TEST(UncutMesh, ReadsBackToTheSamePeriodicMesh) {
  const PeriodicMesh mesh = cube_arm_mesh();
  const TriangleMesh uncut = mesh.to_uncut_mesh();
  EXPECT_EQ(uncut.face_count(), mesh.face_count());
  // Reading back starts from Cartesian positions and the cell, so coordinates agree up to
  // rounding, while face indexes and edge descriptors must agree exactly.
  const PeriodicMesh back = PeriodicMesh::from_mesh(uncut, mesh.cell_matrix);
  EXPECT_EQ(back.master_count(), mesh.master_count());
  EXPECT_TRUE(back.master_vertices.isApprox(mesh.master_vertices, 1e-12));
  EXPECT_EQ(back.faces, mesh.faces);
  EXPECT_EQ(back.topology().edge_descriptors, mesh.topology().edge_descriptors);
}

TEST(PeriodicTopologyInfo, RecordKeysInOrder) {
  const TPS surface("p", "n", "r", kCubic, kRight, cube_arm_rings());
  const Record info = _periodic_topology_info(surface);
  std::vector<std::string> keys;
  for (const auto& item : info.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"genus", "euler_characteristic", "connected_components",
                                            "periodic_manifold", "vertices", "edges", "faces"}));
  EXPECT_EQ(info["genus"], 3);
  EXPECT_EQ(info["euler_characteristic"], -4);
}

// Surfaces whose summaries take every branch: closed of genus 3 and 1, two
// components, borders, an edge of three rings, a ring through one point
// twice, and corners a thousand billion cells away (shift differences too
// wide for one packed key).
std::vector<std::pair<std::string, std::vector<Points>>> summary_cases() {
  auto ring = [](std::initializer_list<std::array<double, 3>> corners) {
    Points p(static_cast<Eigen::Index>(corners.size()), 3);
    Eigen::Index i = 0;
    for (const auto& c : corners) p.row(i++) << c[0], c[1], c[2];
    return p;
  };
  // Covers a whole cell with n by n square rings at height z. Corners at 1 are images of those at
  // 0, so the full sheet closes on itself as a torus, genus 1.
  auto sheet = [&](int n, double z) {
    std::vector<Points> rings;
    const double h = 1.0 / n;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        rings.push_back(ring({{i * h, j * h, z}, {(i + 1) * h, j * h, z}, {(i + 1) * h, (j + 1) * h, z}, {i * h, (j + 1) * h, z}}));
      }
    }
    return rings;
  };
  // Different heights keep the two sheets from sharing masters. Together they have V - E + F = 0
  // and two components, so the genus comes out as (2 * 2 - 0) / 2 = 2.
  std::vector<Points> two_sheets = sheet(3, 0.25);
  for (auto& r : sheet(4, 0.75)) two_sheets.push_back(r);
  std::vector<Points> open_sheet = sheet(3, 0.5);
  // Keeping 5 of the 9 rings leaves sides with a single face, which makes the border.
  open_sheet.resize(5);
  return {
      {"cube arms", cube_arm_rings()},
      {"one sheet", sheet(4, 0.5)},
      {"two sheets", two_sheets},
      {"open sheet", open_sheet},
      {"three rings on one edge",
       {ring({{0, 0, 0}, {0.5, 0, 0}, {0.2, 0.3, 0}}), ring({{0, 0, 0}, {0.5, 0, 0}, {0.2, 0, 0.3}}),
        ring({{0.5, 0, 0}, {0, 0, 0}, {0.2, -0.3, 0}})}},
      {"ring through a point twice", {ring({{0.1, 0.1, 0.1}, {0.3, 0.1, 0.1}, {0.1, 0.1, 0.1}, {1.1, 0.3, 0.1}})}},
      {"far corners",
       {ring({{0, 0, 0}, {1e15, 0, 0}, {0, 0.5, 0}}), ring({{0, 0, 0}, {0, 0.5, 0}, {0.3, 0.3, -1e12}}),
        ring({{1e15, 0, 0}, {0, 0.5, 0}, {0.25, 0.5, 3e14}})}},
  };
}

TEST(PeriodicTopologyInfo, CountsAreThoseOfThePeriodicMeshAndItsTopology) {
  for (const auto& [name, rings] : summary_cases()) {
    SCOPED_TRACE(name);
    const TPS surface("p", "n", "r", kCubic, kRight, rings);
    const PeriodicMesh mesh = PeriodicMesh::from_surface(surface);
    const Topology topo = mesh.topology();
    const std::int64_t V = mesh.master_count(), E = topo.edge_descriptors.rows(), F = mesh.face_count();
    // E > 0 is tested separately because all() is true on an empty array.
    const bool manifold = E > 0 && (topo.edge_counts.array() == 2).all();
    // Faces are linked through two-face edges alone, so rings that meet only along an edge of
    // three faces count as separate components.
    const std::int64_t components = connected_component_count(build_adjacency(
        F, topo.adjacency.rows(), [&](std::int64_t p) { return std::pair{topo.adjacency(p, 0), topo.adjacency(p, 1)}; }));
    const Record& info = surface.topology_info;
    EXPECT_EQ(info["vertices"], V);
    EXPECT_EQ(info["edges"], E);
    EXPECT_EQ(info["faces"], F);
    EXPECT_EQ(info["euler_characteristic"], V - E + F);
    EXPECT_EQ(info["periodic_manifold"], manifold);
    EXPECT_EQ(info["connected_components"], components);
    // Follows from V - E + F = 2 * components - 2 * genus. A negative or odd value yields no whole
    // genus, and the record then holds null, as it does for a mesh that is not manifold.
    const std::int64_t twice_genus = 2 * components - (V - E + F);
    if (manifold && twice_genus >= 0 && twice_genus % 2 == 0) {
      EXPECT_EQ(info["genus"], twice_genus / 2);
    } else {
      EXPECT_TRUE(info["genus"].is_null());
    }

    // The read-back count of the smoothing, on the uncut mesh of the same
    // faces.
    const TriangleMesh uncut = mesh.to_uncut_mesh();
    // Borders and edges of three or more faces both add to this count; an edge with exactly two
    // faces does not.
    const Topology read_back = PeriodicMesh::from_mesh(uncut, surface.ocs).topology();
    EXPECT_EQ(_unmatched_periodic_edge_count(uncut, surface.ocs), (read_back.edge_counts.array() != 2).count());
  }
}

}  // namespace
}  // namespace vgr_v2
