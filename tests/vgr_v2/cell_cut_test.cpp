#include "vgr_v2/cell_cut.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <vector>

#include "surface_fixtures.hpp"
#include "vgr_v2/detail/cell_cut.hpp"
#include "vgr_v2/errors.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_v2 {
namespace {

Points points(std::initializer_list<std::array<double, 3>> rows) {
  Points p(static_cast<Eigen::Index>(rows.size()), 3);
  Eigen::Index r = 0;
  for (const auto& row : rows) p.row(r++) << row[0], row[1], row[2];
  return p;
}

Indices indices(std::initializer_list<std::array<std::int64_t, 3>> rows) {
  Indices f(static_cast<Eigen::Index>(rows.size()), 3);
  Eigen::Index r = 0;
  for (const auto& row : rows) f.row(r++) << row[0], row[1], row[2];
  return f;
}

CellMatrix triclinic_cell() {
  CellMatrix m;
  m << 2.0, 0.0, 0.0,  //
      0.4, 1.5, 0.0,   //
      -0.3, 0.2, 1.8;
  return m;
}

// ---------------------------------------------------------------- clipping

TEST(ClipIndexedMeshAxis, CutsOneFaceIntoAFanStartingAtTheLastCorner) {
  // Corner 0 outside; the walk starts at corner 2, so the polygon is
  // (crossing on 2-0, crossing on 0-1, 1, 2).
  const Points v = points({{-1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}});
  const auto out = _clip_indexed_mesh_axis(v, indices({{0, 1, 2}}), 0, -0.5, true);
  ASSERT_EQ(out.vertices.rows(), 5);
  EXPECT_TRUE(out.vertices.topRows(3) == v);
  EXPECT_EQ(out.vertices.row(3), Point(-0.5, 0.5, 0.0));
  EXPECT_EQ(out.vertices.row(4), Point(-0.5, 0.0, 0.0));
  EXPECT_TRUE(out.faces == indices({{3, 4, 1}, {3, 1, 2}}));
}

TEST(ClipIndexedMeshAxis, KeepsWholeFacesFirstAndDropsOutsideOnes) {
  // Keep x <= 0.5: face 0 crosses, face 1 is outside, face 2 inside.
  const Points v = points({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0},  //
                           {0.8, 0.0, 0.0}, {0.9, 0.0, 0.0}, {0.9, 1.0, 0.0},  //
                           {0.1, 0.0, 0.0}, {0.2, 0.0, 0.0}, {0.1, 1.0, 0.0},  //
                           {7.0, 7.0, 7.0}});
  const auto out = _clip_indexed_mesh_axis(v, indices({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}), 0, 0.5, false);
  ASSERT_EQ(out.vertices.rows(), 12);  // unreferenced input vertices are kept
  EXPECT_EQ(out.vertices.row(10), Point(0.5, 0.0, 0.0));
  EXPECT_EQ(out.vertices.row(11), Point(0.5, 0.5, 0.0));
  EXPECT_TRUE(out.faces == indices({{6, 7, 8}, {0, 10, 11}, {0, 11, 2}}));
}

TEST(ClipIndexedMeshAxis, SharesTheCrossingPointOfAnEdgeBetweenTwoFaces) {
  // A square split along its diagonal (0, 2); the plane x = 0.5 crosses the
  // diagonal once for both faces.
  const Points v = points({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 1.0, 0.0}});
  const auto out = _clip_indexed_mesh_axis(v, indices({{0, 1, 2}, {0, 2, 3}}), 0, 0.5, true);
  ASSERT_EQ(out.vertices.rows(), 4 + 3);
  std::int64_t diagonal = -1;
  for (Eigen::Index i = 4; i < out.vertices.rows(); ++i) {
    if (out.vertices(i, 1) == 0.5) diagonal = i;
  }
  ASSERT_GE(diagonal, 0);
  std::vector<int> uses(2, 0);
  // Face 0 keeps a quadrilateral (two pieces, first), face 1 a triangle.
  ASSERT_EQ(out.faces.rows(), 3);
  for (Eigen::Index f = 0; f < out.faces.rows(); ++f) {
    for (int k = 0; k < 3; ++k) {
      if (out.faces(f, k) == diagonal) ++uses[f < 2 ? 0 : 1];
    }
  }
  EXPECT_EQ(uses[0], 2);  // the quadrilateral of face 0, fanned into two
  EXPECT_EQ(uses[1], 1);
}

TEST(ClipIndexedMeshAxis, UsesACornerWithinToleranceInsteadOfANewVertex) {
  const double bound = -0.5;
  const double near = bound - 0.5 * _CLIP_TOLERANCE;
  struct Case {
    Points vertices;
    Eigen::Index expected_new;
    Eigen::Index expected_faces;
  };
  const std::vector<Case> cases = {
      // Slightly outside but within tolerance: the face is kept whole.
      {points({{near, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}), 0, 1},
      // One corner on the plane, one inside, one outside: one new vertex.
      {points({{near, 0.0, 0.0}, {0.0, 0.0, 0.0}, {-1.0, 1.0, 0.0}}), 1, 1},
      // Only the corner on the plane inside: nothing is left.
      {points({{near, 0.0, 0.0}, {-1.0, 0.0, 0.0}, {-1.0, 1.0, 0.0}}), 0, 0},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const auto out = _clip_indexed_mesh_axis(cases[c].vertices, indices({{0, 1, 2}}), 0, bound, true);
    EXPECT_EQ(out.vertices.rows() - 3, cases[c].expected_new) << "case " << c;
    EXPECT_EQ(out.faces.rows(), cases[c].expected_faces) << "case " << c;
    for (Eigen::Index f = 0; f < out.faces.rows(); ++f) {
      EXPECT_TRUE((out.faces.row(f).array() == 0).any()) << "case " << c;
    }
  }
}

// ---------------------------------------------------------------- cleaning

TEST(CleanFractionalMesh, PairsSeamVerticesOnOppositeFaces) {
  // Two images of one seam point that the rounding leaves 1e-5 apart in y.
  const Points v = points({{-0.499996, 0.2, 0.3},
                           {-0.4, 0.1, 0.3},
                           {-0.4, 0.3, 0.35},
                           {0.500004, 0.200012, 0.3},
                           {0.4, 0.1, 0.3},
                           {0.4, 0.3, 0.35}});
  const auto out = _clean_fractional_mesh(v, indices({{0, 1, 2}, {3, 4, 5}}), CellMatrix::Identity());
  ASSERT_EQ(out.faces.rows(), 2);
  const Point low = out.vertices.row(out.faces(0, 0));
  const Point high = out.vertices.row(out.faces(1, 0));
  EXPECT_EQ(low, Point(-0.5, 0.2, 0.3));
  EXPECT_EQ(high, Point(0.5, 0.2, 0.3));
}

TEST(CleanFractionalMesh, MergesRoundedPointsAndDropsDegenerateRepeatedAndFlatFaces) {
  const Points v = points({{0.1, 0.1, 0.0},
                           {0.3, 0.1, 0.0},
                           {0.1, 0.3, 0.0},
                           {0.1000001, 0.0999999, 0.0},  // the same point as 0 after rounding
                           {0.2, 0.2, 0.0},              // on the segment from 1 to 2
                           {0.9, 0.9, 0.9}});            // unreferenced
  const auto out = _clean_fractional_mesh(
      v, indices({{3, 1, 2}, {0, 3, 1}, {2, 0, 1}, {1, 4, 2}, {0, 1, 4}}), triclinic_cell());
  // Kept: (3,1,2) and (0,1,4); (0,3,1) has a repeated vertex after merging,
  // (2,0,1) repeats the first face, (1,4,2) has zero area.
  ASSERT_EQ(out.vertices.rows(), 4);
  EXPECT_TRUE(out.vertices == points({{0.1, 0.1, 0.0}, {0.1, 0.3, 0.0}, {0.2, 0.2, 0.0}, {0.3, 0.1, 0.0}}));
  EXPECT_TRUE(out.faces == indices({{0, 3, 1}, {0, 3, 2}}));
}

TEST(CleanFractionalMesh, ReturnsEmptyArraysForAZeroAreaFace) {
  const Points v = points({{0.0, 0.0, 0.0}, {0.1, 0.1, 0.1}, {0.2, 0.2, 0.2}});
  const auto out = _clean_fractional_mesh(v, indices({{0, 1, 2}}), triclinic_cell());
  EXPECT_EQ(out.vertices.rows(), 0);
  EXPECT_EQ(out.faces.rows(), 0);
}

// ------------------------------------------------- de-duplication, winding

TEST(DeduplicatePeriodicFaceImages, KeepsTheFirstOfTwoTranslates) {
  const Points v = points({{-0.5, 0.1, 0.1}, {-0.5, 0.3, 0.1}, {-0.5, 0.1, 0.3},  //
                           {0.5, 0.1, 0.1}, {0.5, 0.3, 0.1}, {0.5, 0.1, 0.3},     //
                           {0.5, 0.4, 0.4}});
  // Face 1 is face 0 moved by a, with its corners in another order; face 2
  // shares two corners with face 1 but is no translate.
  const auto out = _deduplicate_periodic_face_images(v, indices({{0, 1, 2}, {4, 5, 3}, {3, 4, 6}}));
  EXPECT_TRUE(out.faces == indices({{0, 1, 2}, {3, 4, 5}}));
  EXPECT_TRUE(out.vertices == points({{-0.5, 0.1, 0.1}, {-0.5, 0.3, 0.1}, {-0.5, 0.1, 0.3},  //
                                      {0.5, 0.1, 0.1}, {0.5, 0.3, 0.1}, {0.5, 0.4, 0.4}}));
}

TEST(OrientIndexedFaces, MakesEachPieceAgreeWithItsLowestFace) {
  // A strip of four faces with mixed winding, and a separate flipped pair.
  const Indices faces = indices({{0, 1, 2}, {1, 2, 3}, {3, 2, 4}, {4, 3, 5}, {10, 11, 12}, {10, 11, 13}});
  const Indices out = _orient_indexed_faces(faces);
  EXPECT_TRUE(out == indices({{0, 1, 2}, {1, 3, 2}, {3, 4, 2}, {4, 3, 5}, {10, 11, 12}, {10, 13, 11}}));
  EXPECT_TRUE(has_consistent_winding(out));
}

TEST(OrientIndexedFaces, ToldConsistencyIsThatOfTheResult) {
  const std::vector<std::pair<std::string, Indices>> cases{
      {"strip and pair", indices({{0, 1, 2}, {1, 2, 3}, {3, 2, 4}, {4, 3, 5}, {10, 11, 12}, {10, 11, 13}})},
      {"Moebius band", indices({{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 0}, {4, 0, 1}})},
      {"a face twice", indices({{0, 1, 2}, {0, 1, 2}})},
      {"edge between equal corners", indices({{0, 0, 1}, {0, 0, 2}})},
      {"no faces", Indices(0, 3)},
  };
  for (const auto& [name, faces] : cases) {
    SCOPED_TRACE(name);
    bool consistent = !has_consistent_winding(faces);
    const Indices out = _orient_indexed_faces(faces, consistent);
    EXPECT_TRUE(out == _orient_indexed_faces(faces));
    EXPECT_EQ(consistent, has_consistent_winding(out));
  }
}

// ---------------------------------------------------------------- cell cut

double fractional_area(const Points& v, const Indices& f, const CellMatrix& m) {
  return surface_area(TriangleMesh(transform_points(v, m), f));
}

// Total Cartesian area of a periodic mesh's faces.
double periodic_area(const PeriodicMesh& mesh) {
  const FaceTriangles t = mesh.triangles();
  double area = 0.0;
  for (Eigen::Index f = 0; f < t.rows(); ++f) {
    const Eigen::Vector3d a(t(f, 0), t(f, 1), t(f, 2)), b(t(f, 3), t(f, 4), t(f, 5)), c(t(f, 6), t(f, 7), t(f, 8));
    area += 0.5 * (b - a).cross(c - a).norm();
  }
  return area;
}

// Fractional positions of a cut mesh's vertices.
Points fractional_of(const TriangleMesh& mesh, const CellMatrix& m) { return transform_points(mesh.vertices, m.inverse()); }

TEST(ToCellMesh, KeepsATriangleInACellFaceOnce) {
  const CellMatrix m = triclinic_cell();
  const PeriodicMesh periodic(points({{0.5, 0.1, 0.1}, {0.5, 0.3, 0.1}, {0.5, 0.1, 0.3}}), indices({{0, 1, 2}}),
                              FaceShifts::Zero(1, 9), m);
  const TriangleMesh cut = periodic.to_cell_mesh();
  ASSERT_EQ(cut.face_count(), 1);
  EXPECT_NEAR(surface_area(cut), fractional_area(periodic.master_vertices, periodic.faces, m), 1e-12);
}

TEST(ToCellMesh, ClosesTheSeamsOfAFaceCrossingTheWindow) {
  // One face across x = -0.5 and y = 0.5: its images supply all four pieces,
  // and every seam vertex has a partner one cell vector away.
  const CellMatrix m = triclinic_cell();
  const PeriodicMesh periodic(points({{-0.7, 0.35, 0.1}, {-0.3, 0.45, 0.15}, {-0.45, 0.7, 0.05}}),
                              indices({{0, 1, 2}}), FaceShifts::Zero(1, 9), m);
  const TriangleMesh cut = periodic.to_cell_mesh();
  const double area = fractional_area(periodic.master_vertices, periodic.faces, m);
  EXPECT_NEAR(surface_area(cut), area, 1e-4 * area);
  const Points frac = fractional_of(cut, m);
  std::map<std::array<double, 3>, int> seam;
  for (Eigen::Index i = 0; i < frac.rows(); ++i) {
    std::array<double, 3> p{};
    for (int c = 0; c < 3; ++c) p[static_cast<std::size_t>(c)] = std::round(frac(i, c) * 1e9) / 1e9;
    seam[p] = 1;
  }
  int boundary = 0;
  for (const auto& [p, unused] : seam) {
    for (int c = 0; c < 2; ++c) {
      if (std::fabs(std::fabs(p[static_cast<std::size_t>(c)]) - 0.5) > 1e-12) continue;
      ++boundary;
      auto partner = p;
      partner[static_cast<std::size_t>(c)] = -partner[static_cast<std::size_t>(c)];
      EXPECT_TRUE(seam.count(partner)) << p[0] << " " << p[1] << " " << p[2];
    }
  }
  EXPECT_GE(boundary, 4);
}

TEST(ToCellMesh, ReturnsAnEmptyMeshWithoutFaces) {
  const PeriodicMesh periodic(Points(0, 3), Indices(0, 3), FaceShifts(0, 9), triclinic_cell());
  const TriangleMesh cut = periodic.to_cell_mesh();
  EXPECT_EQ(cut.vertex_count(), 0);
  EXPECT_EQ(cut.face_count(), 0);
}

using testing::Height;
using testing::periodic_graph;

// Periodic edges (lo, hi, delta) and their use counts.
std::map<std::array<std::int64_t, 5>, int> periodic_edge_counts(const PeriodicMesh& mesh) {
  std::map<std::array<std::int64_t, 5>, int> counts;
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    for (int s = 0; s < 3; ++s) {
      const int t = (s + 1) % 3;
      std::int64_t first = mesh.faces(f, s), second = mesh.faces(f, t);
      std::array<std::int64_t, 3> delta{};
      for (int c = 0; c < 3; ++c) {
        delta[static_cast<std::size_t>(c)] = mesh.face_shifts(f, 3 * t + c) - mesh.face_shifts(f, 3 * s + c);
      }
      bool forward = first < second;
      if (first == second) {
        forward = true;
        for (auto d : delta) {
          if (d != 0) {
            forward = d < 0;
            break;
          }
        }
      }
      if (!forward) {
        std::swap(first, second);
        for (auto& d : delta) d = -d;
      }
      ++counts[{first, second, delta[0], delta[1], delta[2]}];
    }
  }
  return counts;
}

double tilted_plane(double x, double) { return x + 0.3; }
double wavy_sheet(double x, double y) {
  return 0.45 + 0.12 * std::sin(2.0 * std::numbers::pi * x) * std::cos(2.0 * std::numbers::pi * y);
}
// Slope about 3 across x = 0.5 and y = 0.5.
double steep_sheet(double x, double y) {
  return 0.45 + 0.5 * std::sin(2.0 * std::numbers::pi * x) + 0.5 * std::sin(2.0 * std::numbers::pi * y);
}

TEST(ToCellMesh, CutsAClosedPeriodicSurfaceIntoATileThatClosesAgain) {
  const CellMatrix m = triclinic_cell();
  // The offsets move a grid column 8.7e-6 off a cell face: closer than the
  // merge tolerance, farther than the clip tolerance, so one image of each
  // vertex lies just inside the window and the other just outside; on the
  // steep sheet the edges from the column cross the face about 2.7e-5 away
  // from its vertices, too far to be merged with them.
  const double off = 8.7e-6;
  struct Case {
    const char* name;
    Height height;
    Point offset;
  };
  const std::vector<Case> surfaces = {{"tilted plane", tilted_plane, Point::Zero()},
                                      {"wavy sheet", wavy_sheet, Point::Zero()},
                                      {"steep sheet just inside x = 0.5", steep_sheet, Point(-off, 0.0, 0.0)},
                                      {"steep sheet just outside x = 0.5", steep_sheet, Point(off, 0.0, 0.0)},
                                      {"steep sheet just inside y = 0.5", steep_sheet, Point(0.0, -off, 0.0)}};
  for (const auto& [name, height, offset] : surfaces) {
    SCOPED_TRACE(name);
    PeriodicMesh periodic = periodic_graph(12, height, m);
    ASSERT_EQ(periodic.master_count(), 144);
    periodic.master_vertices.rowwise() += offset;
    const TriangleMesh cut = periodic.to_cell_mesh();
    ASSERT_GT(cut.face_count(), periodic.face_count());

    const Points frac = fractional_of(cut, m);
    EXPECT_LE(frac.cwiseAbs().maxCoeff(), 0.5 + 1e-12);
    EXPECT_TRUE(has_consistent_winding(cut.faces));
    // Rounding to 5 decimals moves vertices slightly; a lost or doubled face
    // would change the area by about 0.3 %.
    const double area = periodic_area(periodic);
    EXPECT_NEAR(surface_area(cut), area, 1e-4 * area);

    const PeriodicMesh closed = PeriodicMesh::from_mesh(cut, m);
    const auto counts = periodic_edge_counts(closed);
    int bad = 0;
    for (const auto& [edge, count] : counts) bad += count != 2;
    EXPECT_EQ(bad, 0);
    // A torus: V - E + F = 0.
    EXPECT_EQ(closed.master_count() - static_cast<std::int64_t>(counts.size()) + closed.face_count(), 0);
  }
}

// One face with corners at master 0, 1, 2 plus the given whole shifts.
PeriodicMesh spanning_face(const std::array<std::array<std::int64_t, 3>, 3>& shifts, const CellMatrix& m) {
  FaceShifts face_shifts(1, 9);
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) face_shifts(0, 3 * k + c) = shifts[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
  }
  return PeriodicMesh(points({{0.1, 0.2, 0.3}, {0.15, 0.7, 0.4}, {0.8, 0.25, 0.35}}), indices({{0, 1, 2}}),
                      face_shifts, m);
}

TEST(ToCellMesh, AFaceAcrossManyCellsIsCutIntoAllItsPieces) {
  // Faces spanning tens to thousands of cells, slanted and thin: the images
  // that reach the window tile the face, so the cut has the face's area.
  const CellMatrix m = triclinic_cell();
  const std::vector<std::array<std::array<std::int64_t, 3>, 3>> faces{
      {{{0, 0, 0}, {30, 0, 0}, {0, 30, 30}}},
      {{{0, 0, 0}, {2000, 0, 0}, {0, 1, 0}}},
      {{{-7, 3, 0}, {5, -9, 11}, {0, 0, -6}}},
  };
  for (const auto& shifts : faces) {
    const PeriodicMesh periodic = spanning_face(shifts, m);
    const TriangleMesh cut = periodic.to_cell_mesh();
    const double area = periodic_area(periodic);
    EXPECT_NEAR(surface_area(cut), area, 1e-4 * area) << shifts[1][0];
    EXPECT_LE(fractional_of(cut, m).cwiseAbs().maxCoeff(), 0.5 + 1e-12);
  }
}

TEST(ToCellMesh, AnOutputBeyondTheLimitFailsBeforeItIsBuilt) {
  // Far corners as a file gives them (1e300 reaches the mesh as a shift
  // clamped at 2^53) and as any caller may (shifts near the int64 limits).
  const CellMatrix m = triclinic_cell();
  constexpr std::int64_t big = std::int64_t{1} << 53, huge = std::numeric_limits<std::int64_t>::max() - 1;
  const std::vector<std::array<std::array<std::int64_t, 3>, 3>> faces{
      {{{0, 0, 0}, {1'000'000, 0, 0}, {0, 0, 3}}},
      {{{0, 0, 0}, {1'000'000'000'000'000, 0, 0}, {0, 0, 1}}},
      {{{0, 0, 0}, {big, 0, 0}, {0, big, 0}}},
      {{{huge, 0, 0}, {huge, 1, 0}, {huge, 0, 1}}},
      {{{-huge, 0, 0}, {huge, 0, 0}, {0, 1, 0}}},
  };
  for (const auto& shifts : faces) {
    try {
      spanning_face(shifts, m).to_cell_mesh();
      ADD_FAILURE() << "no error for " << shifts[1][0];
    } catch (const OutputLimitError& error) {
      EXPECT_NE(std::string(error.what()).find("2,000,000"), std::string::npos) << error.what();
    }
  }
}

TEST(ToCellMesh, AFanOfThousandsOfFacesInACellFaceIsKeptOnce) {
  // Every face of the fan lies in the plane z = 0.5 and shares the centre:
  // each has a translate by one cell vector that must go, however many faces
  // share that vertex.
  const CellMatrix m = triclinic_cell();
  constexpr int n = 4000;
  Points v(n + 1, 3);
  Indices f(n, 3);
  v.row(n) << 0.0, 0.0, 0.5;
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / n;
    v.row(i) << 0.4 * std::cos(angle), 0.4 * std::sin(angle), 0.5;
    f.row(i) << i, n, (i + 1) % n;
  }
  const PeriodicMesh periodic = PeriodicMesh::from_mesh(TriangleMesh(transform_points(v, m), f), m);
  const TriangleMesh cut = periodic.to_cell_mesh();
  EXPECT_EQ(cut.face_count(), n);
  const double area = periodic_area(periodic);
  EXPECT_NEAR(surface_area(cut), area, 1e-4 * area);
}

}  // namespace
}  // namespace vgr_v2
