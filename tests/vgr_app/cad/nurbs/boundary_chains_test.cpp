// Boundary chains of patch atlases: sample midsurfaces and small meshes.
#include "vgr_app/cad/nurbs/boundary_chains.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <map>
#include <set>

#include "tests/vgr_app/cad/nurbs/midsurface_fixtures.hpp"
#include "vgr_app/cad/nurbs/edge_fitting.hpp"

namespace vgr_app {
namespace {

using testing::CANONICAL_LOWER;
using testing::CANONICAL_UPPER;
using testing::Midsurface;
using testing::smoothed_midsurface;
using vgr_v2::IndexVector;
using vgr_v2::Indices;
using vgr_v2::Points;
using Edge = std::pair<std::int64_t, std::int64_t>;

Edge undirected(std::int64_t a, std::int64_t b) { return {std::min(a, b), std::max(a, b)}; }

// Per undirected edge, the (triangle, runs from smaller to larger) uses.
std::map<Edge, std::vector<std::pair<Eigen::Index, bool>>> edge_uses(const Indices& faces) {
  std::map<Edge, std::vector<std::pair<Eigen::Index, bool>>> uses;
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    for (int s = 0; s < 3; ++s) {
      const std::int64_t a = faces(f, s), b = faces(f, (s + 1) % 3);
      uses[undirected(a, b)].push_back({f, a < b});
    }
  }
  return uses;
}

class SampleChains : public ::testing::TestWithParam<std::string> {};

TEST_P(SampleChains, EveryPatchBoundaryEdgeIsInOneMaximalChainSharedInOppositeDirections) {
  const Midsurface& mid = smoothed_midsurface(GetParam());
  const IndexVector ids = testing::midsurface_patch_ids(mid);
  const std::vector<Chain> chains = _surface_interface_chains(mid.mesh.faces, ids);
  const auto uses = edge_uses(mid.mesh.faces);

  std::map<Edge, int> covered;
  std::map<ChainKey, std::map<std::int64_t, int>> degree;  // per key, edges at each vertex
  for (const Chain& chain : chains) {
    ASSERT_GE(chain.vertices.size(), 2u);
    for (std::size_t i = 0; i + 1 < chain.vertices.size(); ++i) {
      const std::int64_t u = chain.vertices[i], v = chain.vertices[i + 1];
      const auto& use = uses.at(undirected(u, v));
      ++covered[undirected(u, v)];
      ++degree[chain.key][u];
      ++degree[chain.key][v];
      if (chain.is_free_border()) {
        ASSERT_EQ(use.size(), 1u);
        EXPECT_EQ(ids(use[0].first), chain.key.second);
        continue;
      }
      // One triangle of each patch, traversing the edge in opposite directions.
      ASSERT_EQ(use.size(), 2u);
      const std::set<std::int64_t> patches{ids(use[0].first), ids(use[1].first)};
      EXPECT_EQ(patches, (std::set<std::int64_t>{chain.key.first, chain.key.second}));
      EXPECT_NE(use[0].second, use[1].second) << "interface " << u << "-" << v;
    }
  }
  for (const auto& [edge, use] : uses) {
    const bool boundary = use.size() == 1 || ids(use[0].first) != ids(use[1].first);
    EXPECT_EQ(covered.count(edge) ? covered.at(edge) : 0, boundary ? 1 : 0);
  }
  // Chains are maximal: an open chain never ends where its key's edges go on
  // through a vertex of two.
  for (const Chain& chain : chains) {
    if (chain.is_closed()) continue;
    for (const std::int64_t end : {chain.vertices.front(), chain.vertices.back()}) {
      EXPECT_NE(degree[chain.key][end], 2) << "chain of (" << chain.key.first << ", " << chain.key.second << ")";
    }
  }
}

TEST_P(SampleChains, FreeBordersSplitIntoPiecesOnOneWindowPlaneEach) {
  const Midsurface& mid = smoothed_midsurface(GetParam());
  const std::vector<Chain> chains = _surface_interface_chains(mid.mesh.faces, testing::midsurface_patch_ids(mid));
  const double tolerance = _fit_tolerance(mid.mesh.vertices);
  const SplitChains split =
      _split_cell_boundary_chains(chains, mid.mesh.vertices, mid.cell_matrix, CANONICAL_LOWER, CANONICAL_UPPER, tolerance);

  // The same boundary edges, interfaces untouched and in order.
  const auto edges_of = [](const std::vector<Chain>& list, bool free) {
    std::multiset<std::pair<ChainKey, Edge>> edges;
    for (const Chain& chain : list) {
      if (chain.is_free_border() != free) continue;
      for (std::size_t i = 0; i + 1 < chain.vertices.size(); ++i) {
        edges.insert({chain.key, undirected(chain.vertices[i], chain.vertices[i + 1])});
      }
    }
    return edges;
  };
  EXPECT_EQ(edges_of(split.chains, true), edges_of(chains, true));
  EXPECT_EQ(edges_of(split.chains, false), edges_of(chains, false));

  // The closed surface's only free borders are the window's cut: every piece
  // runs along one plane, or one line where planes meet.
  const Points fractional = mid.mesh.vertices * mid.cell_matrix.inverse();
  const auto planes_of = [&](std::int64_t v) {
    std::set<int> planes;
    for (int axis = 0; axis < 3; ++axis) {
      if (std::fabs(fractional(v, axis) + 0.5) <= 1e-6) planes.insert(2 * axis);
      if (std::fabs(fractional(v, axis) - 0.5) <= 1e-6) planes.insert(2 * axis + 1);
    }
    return planes;
  };
  std::int64_t pieces = 0;
  for (const Chain& chain : split.chains) {
    if (!chain.is_free_border()) continue;
    std::set<int> common = planes_of(chain.vertices.front());
    for (const std::int64_t v : chain.vertices) {
      std::set<int> kept;
      for (int plane : planes_of(v)) {
        if (common.count(plane)) kept.insert(plane);
      }
      common = kept;
    }
    EXPECT_FALSE(common.empty()) << "free piece off the window";
    ++pieces;
  }
  // Every free piece counts as a segment except the one-edge chains, which
  // pass without a count.
  for (const Chain& chain : chains) {
    if (chain.is_free_border() && chain.vertices.size() == 2) --pieces;
  }
  EXPECT_EQ(split.statistics["cell_boundary_unsplit_count"], 0);
  EXPECT_EQ(split.statistics["cell_boundary_segment_count"].get<std::int64_t>(), pieces);
  // The gyroid's border turns at the cell's edges; Schwarz P's openings and
  // the flat polyhedron's squares stay inside the cell faces.
  const std::int64_t corners = split.statistics["cell_boundary_corner_count"];
  if (GetParam() == "oblique_gyroid") {
    EXPECT_GT(corners, 0);
  } else {
    EXPECT_EQ(corners, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleChains, ::testing::ValuesIn(testing::MIDSURFACE_SAMPLES),
                         testing::sample_name);

// A row of three unit squares (bottom vertices 0..3, top 4..7), two triangles
// each, with the given patch per square.
Indices square_row() {
  Indices faces(6, 3);
  for (int i = 0; i < 3; ++i) {
    faces.row(2 * i) << i, i + 1, i + 5;
    faces.row(2 * i + 1) << i, i + 5, i + 4;
  }
  return faces;
}

TEST(SurfaceInterfaceChains, WalksEachPairKeyInOrderOfFirstAppearance) {
  IndexVector ids(6);
  ids << 0, 0, 1, 1, 0, 0;  // the outer squares one patch, the middle one another
  const std::vector<Chain> chains = _surface_interface_chains(square_row(), ids);
  std::vector<std::pair<ChainKey, std::vector<std::int64_t>>> got;
  for (const Chain& chain : chains) got.push_back({chain.key, chain.vertices});
  const std::vector<std::pair<ChainKey, std::vector<std::int64_t>>> expected{
      // Two separate stretches of one interface: two chains of one key.
      {{-1, 0}, {1, 0, 4, 5}},
      {{-1, 0}, {2, 3, 7, 6}},
      {{0, 1}, {1, 5}},
      {{0, 1}, {2, 6}},
      {{-1, 1}, {1, 2}},
      {{-1, 1}, {5, 6}},
  };
  EXPECT_EQ(got, expected);

  // One patch: its border is one closed loop, from the smallest edge.
  const std::vector<Chain> loop = _surface_interface_chains(square_row(), IndexVector::Zero(6));
  ASSERT_EQ(loop.size(), 1u);
  EXPECT_EQ(loop[0].vertices, (std::vector<std::int64_t>{0, 1, 2, 3, 7, 6, 5, 4, 0}));
  EXPECT_TRUE(loop[0].is_closed());

  Indices fin(3, 3);
  fin << 0, 1, 2, 1, 0, 3, 0, 1, 4;
  try {
    _surface_interface_chains(fin, IndexVector::Zero(3));
    FAIL() << "an edge of three triangles";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The NURBS midsurface contains a non-manifold edge.");
  }
}

TEST(SplitCellBoundaryChains, CutsFreeBordersWhereTheyChangeWindowPlanes) {
  // Unit cube cell, so fractional = Cartesian.
  Points v(9, 3);
  v << -0.5, 0.0, 0.0,   // 0 on x = -0.5
      -0.5, 0.25, 0.0,   // 1 on x = -0.5
      -0.5, 0.5, 0.0,    // 2 on the line x = -0.5, y = 0.5
      -0.25, 0.5, 0.0,   // 3 on y = 0.5
      0.0, 0.5, 0.0,     // 4 on y = 0.5
      -0.5, 0.5, -0.25,  // 5 on the line
      -0.5, 0.5, 0.25,   // 6 on the line
      0.0, 0.0, 0.0,     // 7 inside
      0.1, 0.1, 0.0;     // 8 inside
  const auto cube = vgr_v2::CellMatrix::Identity();
  struct Case {
    const char* name;
    Chain chain;
    std::vector<std::vector<std::int64_t>> pieces;
    std::int64_t segments, corners, unsplit;
  };
  const std::vector<Case> cases{
      {"open, lower a then upper b", {{-1, 3}, {0, 1, 2, 3, 4}}, {{0, 1, 2}, {2, 3, 4}}, 2, 1, 0},
      {"closed, along two planes", {{-1, 3}, {1, 6, 4, 5, 1}}, {{6, 4, 5}, {5, 1, 6}}, 2, 2, 0},
      {"one plane", {{-1, 3}, {0, 1, 2}}, {{0, 1, 2}}, 1, 0, 0},
      {"an edge off every plane", {{-1, 3}, {0, 1, 7}}, {{0, 1, 7}}, 0, 0, 1},
      {"inside the window", {{-1, 3}, {7, 8, 3, 7}}, {{7, 8, 3, 7}}, 0, 0, 1},
      {"two vertices pass", {{-1, 3}, {7, 8}}, {{7, 8}}, 0, 0, 0},
      {"interfaces pass", {{2, 3}, {0, 1, 2, 3, 4}}, {{0, 1, 2, 3, 4}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const SplitChains split = _split_cell_boundary_chains({c.chain}, v, cube, CANONICAL_LOWER, CANONICAL_UPPER, 1e-7);
    std::vector<std::vector<std::int64_t>> pieces;
    for (const Chain& piece : split.chains) {
      EXPECT_EQ(piece.key, c.chain.key) << c.name;
      pieces.push_back(piece.vertices);
    }
    EXPECT_EQ(pieces, c.pieces) << c.name;
    EXPECT_EQ(split.statistics, (vgr_v2::Record{{"cell_boundary_segment_count", c.segments},
                                                {"cell_boundary_corner_count", c.corners},
                                                {"cell_boundary_unsplit_count", c.unsplit}}))
        << c.name;
  }
  // Without a window nothing is split or counted.
  const SplitChains none = _split_cell_boundary_chains({cases[0].chain}, v, cube, std::nullopt, std::nullopt, 1e-7);
  ASSERT_EQ(none.chains.size(), 1u);
  EXPECT_EQ(none.chains[0].vertices, cases[0].chain.vertices);
  EXPECT_EQ(none.statistics["cell_boundary_corner_count"], 0);
}

}  // namespace
}  // namespace vgr_app
