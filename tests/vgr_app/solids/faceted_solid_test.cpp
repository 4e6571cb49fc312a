// The faceted solid: grid sizing, walls cut by the crop box, the repair of
// collapsed triangles and the result record.
#include "vgr_app/solids/faceted_solid.hpp"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <cmath>
#include <limits>
#include <string>

#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_v2/centered_source.hpp"
#include "vgr_v2/parser.hpp"
#include "vgr_v2/tps.hpp"

namespace {

using vgr_v2::CellMatrix;
using vgr_v2::TriangleMesh;
using Bound = std::array<double, 3>;

// Two triangles whose bounding box is [0, size]^3: grid sizing only looks
// at the bounding box.
TriangleMesh box_mesh(double size) {
  vgr_v2::Points v(4, 3);
  v << 0, 0, 0, size, 0, 0, 0, size, size, size, size, size;
  vgr_v2::Indices f(2, 3);
  f << 0, 1, 2, 1, 3, 2;
  return TriangleMesh(v, f);
}

// The square [-5, 5]^2 on the plane z = 0, n x n squares.
TriangleMesh flat_sheet(int n = 10) {
  vgr_v2::Points v((n + 1) * (n + 1), 3);
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) v.row(i * (n + 1) + j) << -5.0 + 10.0 * i / n, -5.0 + 10.0 * j / n, 0.0;
  }
  vgr_v2::Indices f(2 * n * n, 3);
  for (int i = 0, k = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const std::int64_t a = i * (n + 1) + j, b = a + n + 1;
      f.row(k++) << a, b, b + 1;
      f.row(k++) << a, b + 1, a + 1;
    }
  }
  return TriangleMesh(v, f);
}

CellMatrix cubic(double a) { return CellMatrix::Identity() * a; }

TEST(FacetedGrid, SizingTable) {
  struct Case {
    double size, thickness;
    double spacing;  // expected sizing spacing, 0 = only checked against the cap
    std::int64_t dimension;
  };
  const Case cases[] = {
      {10.0, 1.0, 0.2, 61},   // 12 mm span at 0.2 mm
      {0.1, 1.0, 0.2, 16},    // the floor of 16 samples per axis
      {100.0, 1.0, 0.0, 0},   // 511^3 samples shrink to the cap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const auto grid = vgr_app::_faceted_grid(box_mesh(c.size), c.thickness);
    EXPECT_DOUBLE_EQ(grid.padding, 0.5 * c.thickness + 2.5 * c.thickness / 5.0);
    EXPECT_DOUBLE_EQ(grid.lower[0], -grid.padding);
    EXPECT_DOUBLE_EQ(grid.upper[2], c.size + grid.padding);
    EXPECT_LE(grid.voxel_count(), vgr_app::MAX_VOXELS);
    if (c.spacing > 0.0) {
      EXPECT_DOUBLE_EQ(grid.spacing, c.spacing);
      for (auto d : grid.dimensions) EXPECT_EQ(d, c.dimension);
    } else {
      EXPECT_GT(grid.voxel_count(), 0.95 * vgr_app::MAX_VOXELS);
      EXPECT_GE(c.thickness / grid.spacing, 2.0);
    }
  }
  EXPECT_DOUBLE_EQ(vgr_app::_faceted_grid(box_mesh(10.0), 1.0).padding, 1.0);
}

TEST(FacetedGrid, Refusals) {
  const std::string too_small =
      "The requested thickness is too small for the current model size. Increase the thickness or reduce the A/B/C "
      "translation counts.";
  const std::pair<double, std::string> cases[] = {
      {0.0, "Thickness must be a positive finite value."},
      {-1.0, "Thickness must be a positive finite value."},
      {std::numeric_limits<double>::quiet_NaN(), "Thickness must be a positive finite value."},
      {std::numeric_limits<double>::infinity(), "Thickness must be a positive finite value."},
      {1.0, too_small},  // a 200 mm model needs a spacing above 0.5 mm
  };
  for (const auto& [thickness, message] : cases) {
    try {
      vgr_app::_faceted_grid(box_mesh(200.0), thickness);
      ADD_FAILURE() << thickness << " accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

TEST(FacetedSolid, SlabIsCutFlatOnTheCropPlanes) {
  // The sheet reaches 2 mm beyond the crop box in x and y: the wall is the
  // 6 x 6 x 1 mm slab with its sides on the crop planes x, y = +-3 mm.
  const Bound lower{-0.3, -0.3, -0.5}, upper{0.3, 0.3, 0.5};
  std::vector<int> progress;
  const auto [solid, info] = vgr_app::generate_faceted_solid(flat_sheet(), 1.0, cubic(10.0), lower, upper,
                                                              [&](int p) { progress.push_back(p); });
  EXPECT_NEAR(vgr_v2::signed_volume(solid), 36.0, 0.36);
  double on_plane_area = 0.0;
  for (Eigen::Index f = 0; f < solid.faces.rows(); ++f) {
    bool on_plane = true;
    for (int c = 0; c < 3; ++c) {
      const auto p = solid.vertices.row(solid.faces(f, c));
      EXPECT_LE(std::abs(p(0)), 3.0 + 1e-5);
      EXPECT_LE(std::abs(p(1)), 3.0 + 1e-5);
      on_plane = on_plane && std::abs(p(0) - 3.0) < 1e-5;
    }
    if (on_plane) {
      const Eigen::RowVector3d a = solid.vertices.row(solid.faces(f, 0));
      on_plane_area += 0.5 * (Eigen::RowVector3d(solid.vertices.row(solid.faces(f, 1))) - a)
                                 .cross(Eigen::RowVector3d(solid.vertices.row(solid.faces(f, 2))) - a)
                                 .norm();
    }
  }
  // The 6 x 1 mm side face at x = 3 mm, less the chamfers the iso-surface
  // leaves along its sharp edges (about one sample wide).
  EXPECT_GT(on_plane_area, 0.8 * 6.0);
  EXPECT_LE(on_plane_area, 6.0);
  EXPECT_EQ(progress, (std::vector<int>{65, 88, 100}));

  const std::vector<std::string> keys{"method_key", "method", "thickness_mm", "grid_dimensions", "grid_spacing_mm",
                                      "voxel_count", "vertex_count", "triangle_count", "volume_mm3",
                                      "component_count", "watertight", "manifold", "winding_consistent",
                                      "repaired_degenerate_triangles", "elapsed_seconds", "volume_fraction",
                                      "specific_surface_mm_inv"};
  std::vector<std::string> actual;
  for (const auto& item : info.items()) actual.push_back(item.key());
  EXPECT_EQ(actual, keys);
  EXPECT_EQ(info["method_key"], "faceted");
  const auto dims = info["grid_dimensions"];
  EXPECT_EQ(info["voxel_count"].get<std::int64_t>(),
            dims[0].get<std::int64_t>() * dims[1].get<std::int64_t>() * dims[2].get<std::int64_t>());
  EXPECT_EQ(info["triangle_count"].get<std::int64_t>(), solid.face_count());
  EXPECT_EQ(info["vertex_count"].get<std::int64_t>(), solid.vertex_count());
  EXPECT_EQ(info["component_count"], 1);
  EXPECT_NEAR(info["volume_mm3"].get<double>(), vgr_v2::signed_volume(solid), 1e-9);
  EXPECT_LE(info["grid_spacing_mm"].get<double>(), 0.2);
  EXPECT_TRUE(vgr_v2::is_watertight(solid.faces));
  EXPECT_TRUE(vgr_v2::has_consistent_winding(solid.faces));
}

TEST(FacetedSolid, ThinWallVolumeIsAreaTimesThickness) {
  // The field must reach beyond half the thickness everywhere, or the walls
  // come out thinner than asked.
  const vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/gyroid.lqx");
  const TriangleMesh surface = vgr_v2::centered_source_mesh(parser.surfaces.front());
  const double area = vgr_v2::surface_area(surface);
  for (double thickness : {0.4, 1.0}) {
    const auto [solid, info] = vgr_app::generate_faceted_solid(surface, thickness, parser.surfaces.front().ocs,
                                                                {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5});
    EXPECT_NEAR(info["volume_mm3"].get<double>() / (area * thickness), 1.0, 0.03) << thickness;
  }
}

TEST(FacetedSolid, SurfaceOutsideTheCropBoxGivesNoSolid) {
  try {
    vgr_app::generate_faceted_solid(flat_sheet(), 1.0, cubic(10.0), {-0.5, -0.5, 0.3}, {0.5, 0.5, 0.5});
    ADD_FAILURE() << "a solid was generated";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "No solid was generated. Increase the thickness and try again.");
  }
}

// A closed tetrahedron whose side face ABD is split at the midpoint M of AB,
// with the collapsed triangle (A, B, M) closing the edge AB.
TriangleMesh tetrahedron_with_collapsed_triangle() {
  vgr_v2::Points v(5, 3);
  v << 0, 0, 0,  // A
      2, 0, 0,   // B
      1, 2, 0,   // C
      1, 1, 2,   // D
      1, 0, 0;   // M
  vgr_v2::Indices f(6, 3);
  f << 0, 2, 1,  // base ACB
      1, 2, 3,   // BCD
      2, 0, 3,   // CAD
      0, 4, 3,   // AMD
      4, 1, 3,   // MBD
      0, 1, 4;   // ABM, collapsed
  return TriangleMesh(v, f);
}

TEST(FacetedSolid, CollapsedTriangleIsRepairedAndValidates) {
  struct Case {
    const char* name;
    Bound lower, upper;
  };
  // In a wide box the corner moves along its normal; in a box whose lower
  // faces touch it, both normal candidates leave the box and it moves inward.
  const Case cases[] = {{"free", {-1, -1, -1}, {3, 3, 3}}, {"on crop planes", {-1, 0, 0}, {3, 3, 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh mesh = tetrahedron_with_collapsed_triangle();
    ASSERT_TRUE(vgr_v2::is_watertight(mesh.faces));
    ASSERT_TRUE(vgr_v2::has_consistent_winding(mesh.faces));
    try {
      vgr_app::_validate_faceted_shell(mesh);
      ADD_FAILURE() << "the collapsed triangle validated";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()),
                "Thickness generation produced an invalid shell (0 boundary or non-manifold edges; 1 degenerate "
                "triangles; minimum area 0).");
    }
    const double volume = vgr_v2::signed_volume(mesh);
    EXPECT_EQ(vgr_app::_repair_collapsed_triangles(mesh, 0.2, CellMatrix::Identity(), c.lower, c.upper), 1);
    EXPECT_NO_THROW(vgr_app::_validate_faceted_shell(mesh));
    const Eigen::RowVector3d moved = mesh.vertices.row(4);
    EXPECT_NEAR((moved - Eigen::RowVector3d(1, 0, 0)).norm(), 2e-5, 1e-12);  // spacing x 1e-4
    for (int k = 0; k < 3; ++k) EXPECT_GE(moved(k), c.lower[k] - 1e-9);
    EXPECT_NEAR(vgr_v2::signed_volume(mesh), volume, 1e-4);
  }
}

}  // namespace
