// Preview groups and the materialised arrangement of a periodic sheet.
#include "vgr_app/cell/geometry.hpp"

#include <gtest/gtest.h>

#include <Eigen/LU>

#include <cmath>
#include <map>
#include <numbers>

#include "vgr_v2/numeric.hpp"

namespace {

using vgr_app::FractionalBound;
using vgr_app::CELL_LOWER;
using vgr_app::CELL_UPPER;
using vgr_v2::CellMatrix;
using vgr_v2::Points;
using vgr_v2::TriangleMesh;

// An oblique cell, so that fractional and Cartesian coordinates differ.
CellMatrix oblique_cell() {
  CellMatrix m;
  m << 10.0, 0.0, 0.0, 2.0, 9.0, 0.0, 1.0, 1.5, 8.0;
  return m;
}

// A wavy sheet over the centred cell, z = 0.1 sin(2 pi x) (fractional), on an
// n x n grid: its borders on opposite faces match vertex for vertex.
Points sheet_fractional(int n) {
  Points points((n + 1) * (n + 1), 3);
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      const double x = -0.5 + static_cast<double>(i) / n;
      const double y = -0.5 + static_cast<double>(j) / n;
      points.row(i * (n + 1) + j) << x, y, 0.1 * std::sin(2.0 * std::numbers::pi * x);
    }
  }
  return points;
}

vgr_v2::Indices sheet_faces(int n) {
  vgr_v2::Indices faces(2 * n * n, 3);
  int f = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const int a = i * (n + 1) + j, b = a + n + 1;
      faces.row(f++) << a, b, b + 1;
      faces.row(f++) << a, b + 1, a + 1;
    }
  }
  return faces;
}

std::shared_ptr<const TriangleMesh> sheet(int n = 8) {
  return std::make_shared<const TriangleMesh>(
      vgr_app::mesh_from_fractional(sheet_fractional(n), sheet_faces(n), oblique_cell()));
}

Points cartesian(const Points& fractional) { return vgr_v2::transform_points(fractional, oblique_cell()); }

Points rows(std::initializer_list<std::array<double, 3>> list) {
  Points p(static_cast<Eigen::Index>(list.size()), 3);
  Eigen::Index i = 0;
  for (const auto& r : list) p.row(i++) << r[0], r[1], r[2];
  return p;
}

// A value that is linear in the fractional position, so that linear
// interpolation along clipped edges reproduces it exactly.
double linear_value(const Eigen::RowVector3d& fractional) {
  return 1.0 + 2.0 * fractional(0) - 0.5 * fractional(1) + 3.0 * fractional(2);
}

}  // namespace

TEST(PeriodicPreviewGroups, CopiesInsideTheBoxShareTheInputMesh) {
  const auto mesh = sheet();
  // A single copy in the centred cell.
  auto groups = vgr_app::periodic_preview_groups(mesh, rows({{0, 0, 0}}), oblique_cell(), CELL_LOWER, CELL_UPPER);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].mesh.get(), mesh.get());
  EXPECT_FALSE(groups[0].clipped);
  EXPECT_EQ(groups[0].origins.rows(), 1);

  // A centred 3 x 3 x 3 array: one group holding all 27 origins, unclipped.
  Points lattice(27, 3);
  int k = 0;
  for (int a = -1; a <= 1; ++a)
    for (int b = -1; b <= 1; ++b)
      for (int c = -1; c <= 1; ++c) lattice.row(k++) << a, b, c;
  groups = vgr_app::periodic_preview_groups(mesh, cartesian(lattice), oblique_cell(), {-1.5, -1.5, -1.5},
                                            {1.5, 1.5, 1.5});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].mesh.get(), mesh.get());
  EXPECT_EQ(groups[0].origins.rows(), 27);
  EXPECT_TRUE(groups[0].origins.isApprox(cartesian(lattice)));
}

TEST(PeriodicPreviewGroups, OffsetCopiesAreClippedOnceForEachDistinctCut) {
  const auto mesh = sheet();
  const double area = vgr_v2::surface_area(*mesh);
  // Offset 0.25 along A in one cell: sources at -0.75 and 0.25, plus a copy
  // far outside the box that contributes nothing; 2 x 1 x 1 cells of offset
  // copies give two more origins per cut.
  const Points fractional_origins = rows({{-0.75, 0, 0}, {0.25, 0, 0}, {7.0, 0, 0}});
  const auto groups = vgr_app::periodic_preview_groups(mesh, cartesian(fractional_origins), oblique_cell(),
                                                       CELL_LOWER, CELL_UPPER);
  ASSERT_EQ(groups.size(), 2u);
  double total = 0.0;
  const CellMatrix inverse = oblique_cell().inverse();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    EXPECT_TRUE(groups[g].clipped);
    EXPECT_NE(groups[g].mesh.get(), mesh.get());
    ASSERT_EQ(groups[g].origins.rows(), 1);
    EXPECT_TRUE(groups[g].origins.row(0).isApprox(cartesian(fractional_origins.row(static_cast<Eigen::Index>(g)))));
    // Every placed vertex lies in the box.
    const Points placed = vgr_v2::transform_points(groups[g].mesh->vertices.rowwise() + groups[g].origins.row(0),
                                                   inverse);
    EXPECT_GE(placed.col(0).minCoeff(), -0.5 - 1e-9);
    EXPECT_LE(placed.col(0).maxCoeff(), 0.5 + 1e-9);
    total += vgr_v2::surface_area(*groups[g].mesh);
  }
  // The two pieces together are exactly one cell's worth of surface.
  EXPECT_NEAR(total, area, 1e-9 * area);

  // Many copies with the same two cuts still make only two variants.
  const Points tiled = rows({{-0.75, 0, 0}, {0.25, 0, 0}, {-0.75, 1, 0}, {0.25, 1, 0}});
  const auto tiled_groups = vgr_app::periodic_preview_groups(mesh, cartesian(tiled), oblique_cell(),
                                                             {-0.5, -0.5, -0.5}, {0.5, 1.5, 0.5});
  ASSERT_EQ(tiled_groups.size(), 2u);
  EXPECT_EQ(tiled_groups[0].origins.rows(), 2);
  EXPECT_EQ(tiled_groups[1].origins.rows(), 2);
}

TEST(PeriodicPreviewGroups, CarriedValuesAreInterpolatedAndMatchThePlainClip) {
  const auto mesh = sheet(6);
  const Points fractional = vgr_app::fractional_vertices(*mesh, oblique_cell());
  vgr_v2::Vector values(fractional.rows());
  for (Eigen::Index v = 0; v < fractional.rows(); ++v) values(v) = linear_value(fractional.row(v));

  // Cut on two axes at once, at positions that split edges.
  const Points origins = cartesian(rows({{0.3, 0.2, 0}, {0, 0, 0}}));
  const FractionalBound upper = {0.5, 0.5, 0.5};
  const auto valued = vgr_app::periodic_preview_groups(mesh, origins, oblique_cell(), CELL_LOWER, upper, &values);
  const auto plain = vgr_app::periodic_preview_groups(mesh, origins, oblique_cell(), CELL_LOWER, upper);
  ASSERT_EQ(valued.size(), 2u);
  ASSERT_EQ(plain.size(), 2u);

  // Unclipped copy: the input mesh with the input values.
  EXPECT_EQ(valued[1].mesh.get(), mesh.get());
  ASSERT_TRUE(valued[1].values.has_value());
  EXPECT_EQ(*valued[1].values, values);

  const auto& clipped = valued[0];
  ASSERT_TRUE(clipped.values.has_value());
  ASSERT_EQ(clipped.values->size(), clipped.mesh->vertex_count());
  const Points clipped_fractional = vgr_app::fractional_vertices(*clipped.mesh, oblique_cell());
  for (Eigen::Index v = 0; v < clipped_fractional.rows(); ++v) {
    EXPECT_NEAR((*clipped.values)(v), linear_value(clipped_fractional.row(v)), 1e-8) << "vertex " << v;
  }
  EXPECT_LE(clipped_fractional.col(0).maxCoeff(), 0.2 + 1e-9);
  EXPECT_LE(clipped_fractional.col(1).maxCoeff(), 0.3 + 1e-9);

  // Same geometry with and without values.
  EXPECT_EQ(clipped.mesh->face_count(), plain[0].mesh->face_count());
  EXPECT_EQ(clipped.mesh->vertex_count(), plain[0].mesh->vertex_count());
  EXPECT_NEAR(vgr_v2::surface_area(*clipped.mesh), vgr_v2::surface_area(*plain[0].mesh), 1e-9);
  // No two vertices of a clipped variant coincide.
  for (const auto* group : {&clipped, &plain[0]}) {
    EXPECT_EQ(vgr_v2::unique_rows(group->mesh->vertices).rows.rows(), group->mesh->vertex_count());
  }
}

TEST(PeriodicPreviewGroups, Failures) {
  const auto mesh = sheet(4);
  const vgr_v2::Vector short_values = vgr_v2::Vector::Zero(3);
  try {
    vgr_app::periodic_preview_groups(mesh, rows({{0, 0, 0}}), oblique_cell(), CELL_LOWER, CELL_UPPER, &short_values);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Vertex scalar count does not match the preview mesh.");
  }
  try {
    vgr_app::periodic_preview_groups(mesh, cartesian(rows({{3, 0, 0}, {0, -2, 0}})), oblique_cell(), CELL_LOWER,
                                     CELL_UPPER);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "The periodic preview crop does not contain any triangles.");
  }
}

TEST(MaterializePeriodicMesh, WeldsTheSeamBetweenNeighbouringCopies) {
  const auto mesh = sheet(8);
  std::vector<double> progress;
  // Two cells along A, centred (lattice -0.5 and 0.5), and a copy outside.
  const TriangleMesh result = vgr_app::materialize_periodic_mesh(
      *mesh, rows({{-0.5, 0, 0}, {0.5, 0, 0}, {4.0, 0, 0}}), oblique_cell(), {-1.0, -0.5, -0.5}, {1.0, 0.5, 0.5},
      [&](double fraction) { progress.push_back(fraction); });
  EXPECT_EQ(progress, (std::vector<double>{1.0 / 3.0, 2.0 / 3.0, 1.0}));
  EXPECT_EQ(result.face_count(), 2 * mesh->face_count());
  // The two copies share their 9 seam vertices.
  EXPECT_EQ(result.vertex_count(), 2 * mesh->vertex_count() - 9);
  // The cleaning rounds to 5 fractional decimals.
  EXPECT_NEAR(vgr_v2::surface_area(result), 2.0 * vgr_v2::surface_area(*mesh), 1e-5 * vgr_v2::surface_area(*mesh));

  // Welded: every edge on the seam plane x = 0 is shared by two faces.
  const Points fractional = vgr_app::fractional_vertices(result, oblique_cell());
  std::map<std::pair<std::int64_t, std::int64_t>, int> edge_uses;
  for (Eigen::Index f = 0; f < result.face_count(); ++f) {
    for (int k = 0; k < 3; ++k) {
      const auto a = result.faces(f, k), b = result.faces(f, (k + 1) % 3);
      ++edge_uses[{std::min(a, b), std::max(a, b)}];
    }
  }
  int seam_edges = 0;
  for (const auto& [edge, uses] : edge_uses) {
    if (std::fabs(fractional(edge.first, 0)) < 1e-9 && std::fabs(fractional(edge.second, 0)) < 1e-9) {
      ++seam_edges;
      EXPECT_EQ(uses, 2);
    }
  }
  EXPECT_EQ(seam_edges, 8);
}

TEST(MaterializePeriodicMesh, FailsWhenNoCopyReachesTheBox) {
  try {
    vgr_app::materialize_periodic_mesh(*sheet(4), rows({{5, 0, 0}}), oblique_cell(), CELL_LOWER, CELL_UPPER);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "The current periodic crop does not contain any triangles.");
  }
}
