// Edge fitting through boundary chains: simplification, straight and curved
// edges, closed loops, and every chain of a sample atlas.
#include "vgr_app/cad/nurbs/edge_fitting.hpp"

#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>

#include <cmath>
#include <map>
#include <numbers>

#include "tests/vgr_app/cad/nurbs/midsurface_fixtures.hpp"
#include "vgr_app/cad/nurbs/boundary_chains.hpp"

namespace vgr_app {
namespace {

using vgr_v2::Points;

Points points_of(std::initializer_list<std::array<double, 3>> list) {
  Points points(static_cast<Eigen::Index>(list.size()), 3);
  Eigen::Index i = 0;
  for (const auto& p : list) points.row(i++) << p[0], p[1], p[2];
  return points;
}

TopoDS_Vertex vertex_at(const Points& points, Eigen::Index i) {
  return BRepBuilderAPI_MakeVertex(gp_Pnt(points(i, 0), points(i, 1), points(i, 2)));
}

// n points on a quarter circle of radius 5 about the origin in the xy-plane.
Points arc(int n, double angle = std::numbers::pi / 2) {
  Points points(n, 3);
  for (int i = 0; i < n; ++i) {
    const double t = angle * i / (n - 1);
    points.row(i) << 5 * std::cos(t), 5 * std::sin(t), 0.0;
  }
  return points;
}

TEST(RdpPoints, KeepsOnlyThePointsThatLeaveTheTolerance) {
  struct Case {
    const char* name;
    Points points;
    Points expected;
  };
  const std::vector<Case> cases{
      {"two points", points_of({{0, 0, 0}, {1, 0, 0}}), points_of({{0, 0, 0}, {1, 0, 0}})},
      {"collinear", points_of({{0, 0, 0}, {1, 0, 0}, {2, 1e-4, 0}, {3, 0, 0}}), points_of({{0, 0, 0}, {3, 0, 0}})},
      {"a corner", points_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}}),
       points_of({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}})},
      // The far end of the projection is clamped: a point beyond the last
      // one is measured from it.
      {"overshoot", points_of({{0, 0, 0}, {3, 0, 0}, {1, 0, 0}}), points_of({{0, 0, 0}, {3, 0, 0}, {1, 0, 0}})},
      // A closed loop's chord has no length: distances from its first point.
      {"loop", points_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}}),
       points_of({{0, 0, 0}, {2, 0, 0}, {0, 0, 0}})},
  };
  for (const Case& c : cases) EXPECT_EQ(_rdp_points(c.points, 1e-3), c.expected) << c.name;
}

TEST(InterpolatedEdge, StraightForCollinearChainsCurvedThroughAtMostSixteenPoints) {
  const Points line = points_of({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
  const TopoDS_Vertex a = vertex_at(line, 0), b = vertex_at(line, 2);
  const FittedEdge straight = _interpolated_edge(line, 1e-6, a, b);
  EXPECT_TRUE(straight.curve.IsNull());
  TopoDS_Vertex first, last;
  TopExp::Vertices(straight.edge, first, last);
  EXPECT_TRUE(first.IsSame(a) && last.IsSame(b)) << "the edge ends at the given vertices";

  const Points curved = arc(40);
  const TopoDS_Vertex c = vertex_at(curved, 0), d = vertex_at(curved, 39);
  const FittedEdge edge = _interpolated_edge(curved, 1e-6, c, d);
  ASSERT_FALSE(edge.curve.IsNull());
  EXPECT_FALSE(edge.curve->IsPeriodic());
  EXPECT_EQ(edge.curve->NbKnots(), MAX_EDGE_INTERPOLATION_POINTS) << "one knot per interpolated point";
  TopExp::Vertices(edge.edge, first, last);
  EXPECT_TRUE(first.IsSame(c) && last.IsSame(d));
  // Through the chosen points exactly, and close to the others.
  for (int k = 0; k < MAX_EDGE_INTERPOLATION_POINTS; ++k) {
    const Eigen::Index i = std::lround(k * 39.0 / 15.0);
    EXPECT_LT(_fitted_edge_deviation(edge, curved.row(i)), 1e-9) << i;
  }
  EXPECT_LT(_fitted_edge_deviation(edge, curved), 1e-3);
}

TEST(InterpolatedEdge, ClosedChainGetsAPeriodicCurveAndOneVertex) {
  Points loop = arc(21, 2 * std::numbers::pi);  // the last point repeats the first
  const TopoDS_Vertex v = vertex_at(loop, 0);
  const FittedEdge edge = _interpolated_edge(loop, 1e-6, v, v);
  ASSERT_FALSE(edge.curve.IsNull());
  EXPECT_TRUE(edge.curve->IsPeriodic());
  EXPECT_TRUE(BRep_Tool::IsClosed(edge.edge));
  EXPECT_LT(_fitted_edge_deviation(edge, loop), 1e-2);
}

TEST(InterpolatedEdge, CrowdedPointsBetweenLongSegmentsKeepTheCurveInTheChain) {
  // A window border of the gyroid sample: the window passes close to mesh
  // vertices, so a few points crowd between long segments. A cubic whose
  // parameters follow the chord lengths swings 0.15 out of this chain.
  const Points chain = 10.0 * points_of({{-0.5, 0.06404, -0.43871}, {-0.5, 0.09305, -0.41803}, {-0.5, 0.09342, -0.41781},
                                         {-0.5, 0.09380, -0.41762}, {-0.5, 0.09446, -0.41730}, {-0.5, 0.10393, -0.41208},
                                         {-0.5, 0.12446, -0.40052}, {-0.5, 0.12645, -0.39956}, {-0.5, 0.14030, -0.39353},
                                         {-0.5, 0.15447, -0.38882}, {-0.5, 0.15611, -0.38811}, {-0.5, 0.15774, -0.38756},
                                         {-0.5, 0.17201, -0.38309}, {-0.5, 0.18609, -0.38022}, {-0.5, 0.18838, -0.37949}});
  const FittedEdge edge = _interpolated_edge(chain, 1.7e-5, vertex_at(chain, 0), vertex_at(chain, 14));
  ASSERT_FALSE(edge.curve.IsNull());
  EXPECT_LT(_fitted_edge_deviation(edge, chain), 1e-5);
  EXPECT_LT(_curve_chain_deviation(edge.curve, chain), 5e-3);
}

TEST(InterpolatedEdge, CoincidentEndsCannotMakeAnEdge) {
  const Points twin = points_of({{0, 0, 0}, {1e-9, 0, 0}});
  try {
    _interpolated_edge(twin, 1e-6, vertex_at(twin, 0), vertex_at(twin, 1));
    FAIL() << "an edge of no length";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Could not interpolate a shared CAD patch boundary.");
  }
}

class SampleAtlasEdges : public ::testing::TestWithParam<std::string> {};

TEST_P(SampleAtlasEdges, EveryChainFitsBetweenSharedVerticesAndKeepsToTheChain) {
  const testing::Midsurface& mid = testing::smoothed_midsurface(GetParam());
  const double tolerance = _fit_tolerance(mid.mesh.vertices);
  const SplitChains split = _split_cell_boundary_chains(
      _surface_interface_chains(mid.mesh.faces, testing::midsurface_patch_ids(mid)), mid.mesh.vertices,
      mid.cell_matrix, testing::CANONICAL_LOWER, testing::CANONICAL_UPPER, tolerance);
  std::map<std::int64_t, TopoDS_Vertex> vertices;
  const auto cad_vertex = [&](std::int64_t v) {
    auto [entry, inserted] = vertices.try_emplace(v);
    if (inserted) entry->second = vertex_at(mid.mesh.vertices, v);
    return entry->second;
  };
  double deviation = 0.0, edge_tolerance = 0.0, swing = 0.0;
  for (const Chain& chain : split.chains) {
    Points points(static_cast<Eigen::Index>(chain.vertices.size()), 3);
    for (std::size_t i = 0; i < chain.vertices.size(); ++i) {
      points.row(static_cast<Eigen::Index>(i)) = mid.mesh.vertices.row(chain.vertices[i]);
    }
    const TopoDS_Vertex a = cad_vertex(chain.vertices.front()), b = cad_vertex(chain.vertices.back());
    const FittedEdge fitted = _interpolated_edge(points, tolerance, a, b);
    TopoDS_Vertex first, last;
    TopExp::Vertices(fitted.edge, first, last);
    ASSERT_TRUE(first.IsSame(a) && last.IsSame(b));
    // Through the chain vertices it interpolates. (The vertices thinned out
    // in between may stray further: a cubic through unevenly spaced points
    // bulges, by up to some micrometres on these chains.)
    const EdgeInterpolationPoints through = _edge_interpolation_points(points, tolerance);
    EXPECT_EQ(fitted.curve.IsNull(), through.points.rows() == 2);
    EXPECT_LE(_fitted_edge_deviation(fitted, through.points), tolerance);
    deviation = std::max(deviation, _fitted_edge_deviation(fitted, points));
    if (!fitted.curve.IsNull()) swing = std::max(swing, _curve_chain_deviation(fitted.curve, points));
    edge_tolerance = std::max(edge_tolerance, BRep_Tool::Tolerance(fitted.edge));
  }
  // The edges keep OpenCASCADE's default tolerance: none had to be widened
  // to reach its vertices.
  EXPECT_LE(edge_tolerance, tolerance);
  const double extent = (mid.mesh.vertices.colwise().maxCoeff() - mid.mesh.vertices.colwise().minCoeff()).norm();
  EXPECT_LT(deviation, 1e-3 * extent);
  // Nor does any curve swing out of its chain between those vertices.
  EXPECT_LT(swing, 1e-3 * extent);
}

// The gyroid's window borders crowd points where the window passes close to
// mesh vertices; the oblique cell's border runs through the cell's edges.
INSTANTIATE_TEST_SUITE_P(Samples, SampleAtlasEdges, ::testing::Values("gyroid", "oblique_gyroid"), testing::sample_name);

}  // namespace
}  // namespace vgr_app
