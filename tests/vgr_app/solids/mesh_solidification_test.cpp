// Mesh Solidification and Mesh Inversion on flat sheets (exact volumes) and
// on smoothed samples.
#include "vgr_app/solids/mesh_solidification.hpp"

#include <gtest/gtest.h>

#include <Eigen/LU>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "tests/vgr_app/solids/solid_fixtures.hpp"
#include "vgr_app/cell/translation.hpp"

namespace vgr_app {
namespace {

using vgr_app::CELL_LOWER;
using vgr_app::CELL_UPPER;
using vgr_v2::Indices;
using vgr_v2::Points;
using vgr_v2::Record;
using vgr_v2::TriangleMesh;

// Checks the solidifier from its single steps up to whole solids. The periodic normals, the
// offsets and the border edges are tested by direct calls, then generate_mesh_solidification runs
// with and without inversion. Flat sheets have volumes that can be worked by hand, while smoothed
// samples are held to relations such as area times thickness, or wall plus inversion filling the
// cell. Records are compared through keys_of, which lists the keys in record order, so a moved key
// fails a test just as a dropped one does.
std::vector<std::string> keys_of(const Record& record) {
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  return keys;
}

TEST(MeshSolidification, SmoothedSamplesGiveClosedSolidsOfAreaTimesThickness) {
  for (const char* name : {"schwarz_p.lqx", "oblique_gyroid.lqx"}) {
    SCOPED_TRACE(name);
    const auto sample = testing::smoothed_sample(name);
    const double thickness = 0.05;
    std::vector<int> progress;
    const SolidResult result = generate_mesh_solidification(sample.mid_surface, thickness, sample.cell, CELL_LOWER,
                                                            CELL_UPPER, [&](int v) { progress.push_back(v); });
    EXPECT_EQ(progress, (std::vector<int>{55, 75, 100}));
    EXPECT_EQ(keys_of(result.info),
              (std::vector<std::string>{"method_key", "method", "thickness_mm", "vertex_count", "triangle_count",
                                        "boundary_edge_count", "offset_intersection_count", "volume_mm3",
                                        "component_count", "watertight", "manifold", "winding_consistent",
                                        "inversion", "elapsed_seconds", "volume_fraction",
                                        "specific_surface_mm_inv"}));
    const TriangleMesh& solid = result.mesh;
    EXPECT_TRUE(vgr_v2::is_watertight(solid.faces));
    EXPECT_TRUE(vgr_v2::has_consistent_winding(solid.faces));
    const double volume = vgr_v2::signed_volume(solid);
    EXPECT_GT(volume, 0.0);
    // Area times thickness is exact for a flat sheet but only close on a curved one, hence a
    // tolerance of 1 percent of the volume instead of a rounding bound.
    EXPECT_NEAR(volume, vgr_v2::surface_area(sample.mid_surface) * thickness, 0.01 * volume);
    EXPECT_DOUBLE_EQ(result.info["volume_mm3"].get<double>(), volume);
    // Two layers of the mid-surface plus two wall triangles per border edge.
    const auto border = result.info["boundary_edge_count"].get<std::int64_t>();
    EXPECT_GT(border, 0);
    EXPECT_EQ(solid.face_count(), 2 * sample.mid_surface.face_count() + 2 * border);
    EXPECT_EQ(solid.vertex_count(), 2 * sample.mid_surface.vertex_count());
    EXPECT_EQ(result.info["offset_intersection_count"], 0);
    EXPECT_EQ(result.info["inversion"], false);
  }
}

TEST(MeshSolidification, PeriodicImagesShareTheirNormalAndBorderVerticesStayOnTheirPlanes) {
  const auto sample = testing::smoothed_sample("oblique_gyroid.lqx");
  const Points normals = _periodic_vertex_normals(sample.mid_surface, sample.cell);
  const Points fractional = fractional_vertices(sample.mid_surface, sample.cell);
  // Vertices on opposite cell faces that are images of each other.
  int images = 0;
  for (Eigen::Index v = 0; v < fractional.rows(); ++v) {
    // Keeps v on the lower face of the first axis. Its image lies one cell further on: w = (0.5,
    // 0.2, 0.1) shifted back gives v = (-0.5, 0.2, 0.1).
    if (std::abs(fractional(v, 0) + 0.5) > 1e-9) continue;
    for (Eigen::Index w = 0; w < fractional.rows(); ++w) {
      const Eigen::RowVector3d shifted = fractional.row(w) - Eigen::RowVector3d(1.0, 0.0, 0.0);
      if ((shifted - fractional.row(v)).norm() > 1e-9) continue;
      ++images;
      // Compared exactly, not within a tolerance: images with different normals would be offset
      // differently, and the layers of neighbouring cells would no longer meet.
      EXPECT_EQ(normals.row(v), normals.row(w));
    }
  }
  // The comparisons sit behind two filters, so this count shows that they ran at all.
  EXPECT_GT(images, 10);

  const double thickness = 0.1;
  const Points offsets = _boundary_tangent_offsets(sample.mid_surface.vertices, normals, thickness / 2, sample.cell,
                                                   CELL_LOWER, CELL_UPPER);
  // Points are rows, so multiplying by the inverse on the right turns a Cartesian offset into
  // steps along the cell axes, where component k is the movement across plane k.
  const Eigen::Matrix3d inverse = sample.cell.inverse();
  int on_planes = 0;
  for (Eigen::Index v = 0; v < fractional.rows(); ++v) {
    for (int k = 0; k < 3; ++k) {
      // The inner abs takes the planes at -0.5 and 0.5 together. A vertex on an edge of the cell
      // passes for two values of k and must stay on both planes.
      if (std::abs(std::abs(fractional(v, k)) - 0.5) > 1e-9) continue;
      ++on_planes;
      // The part left in the plane has to be stretched back to the full half thickness, here 0.05;
      // a bare projection would make the wall thinner at the cell faces.
      EXPECT_NEAR(offsets.row(v).norm(), thickness / 2, 1e-12);
      // The offset has no component across the plane.
      EXPECT_NEAR((offsets.row(v) * inverse)(k), 0.0, 1e-12);
    }
  }
  EXPECT_GT(on_planes, 10);
}

TEST(MeshSolidification, TangentOffsetsOnOneTwoAndThreePlanes) {
  // Unit cube cell: a vertex on x = -0.5 with a slanted normal keeps only its
  // in-plane part; on an edge it moves along the edge; with the normal
  // straight across the plane it takes the plane's free direction.
  const vgr_v2::CellMatrix cell = vgr_v2::CellMatrix::Identity();
  // expected is a direction of unit length, scaled by the distance 2 before comparing. All zeros
  // mark the corner, where no particular direction is demanded.
  struct Case {
    Eigen::RowVector3d vertex, normal, expected;
  };
  const double s = std::sqrt(0.5);
  // In the first case dropping x from (s, s, 0) leaves (0, s, 0), which is stretched to (0, 1, 0)
  // and gives (0, 2, 0). In the second only z is free, so (0, 0, 0.8) becomes (0, 0, 1). The third
  // vertex is inside the cell and keeps its normal.
  const std::vector<Case> cases{
      {{-0.5, 0.1, 0.2}, {s, s, 0.0}, {0.0, 1.0, 0.0}},
      {{-0.5, -0.5, 0.2}, {0.6, 0.0, 0.8}, {0.0, 0.0, 1.0}},
      {{0.1, 0.2, 0.3}, {0.6, 0.0, 0.8}, {0.6, 0.0, 0.8}},
      {{-0.5, -0.5, -0.5}, {s, s, 0.0}, {0.0, 0.0, 0.0}},
  };
  for (const auto& c : cases) {
    const Points offset = _boundary_tangent_offsets(c.vertex, c.normal, 2.0, cell, CELL_LOWER, CELL_UPPER);
    if (c.expected.isZero()) {
      // Three planes: the least constrained direction, of the same length,
      // turned towards the normal.
      EXPECT_NEAR(offset.row(0).norm(), 2.0, 1e-12);
      EXPECT_GE(offset.row(0).dot(c.normal), 0.0);
    } else {
      EXPECT_LT((offset.row(0) - 2.0 * c.expected).norm(), 1e-12) << offset;
    }
  }
}

TEST(MeshSolidification, DirectedBoundaryEdgesInSlotOrderAndNonManifoldEdges) {
  Indices square(2, 3);
  square << 0, 1, 2, 0, 2, 3;
  // The diagonal runs from 2 to 0 in the first triangle and from 0 to 2 in the second, so it is
  // shared and drops out. The other four edges keep the direction their triangle gives them and
  // run once around the square.
  const DirectedEdges edges = _directed_boundary_edges(square);
  DirectedEdges expected(4, 2);
  expected << 0, 1, 1, 2, 2, 3, 3, 0;
  EXPECT_EQ(edges, expected);

  Indices fin(3, 3);
  // All three triangles use the edge between 0 and 1, one more than a manifold surface allows.
  fin << 0, 1, 2, 1, 0, 3, 0, 1, 4;
  EXPECT_THROW(
      {
        try {
          _directed_boundary_edges(fin);
        } catch (const std::runtime_error& error) {
          // EXPECT_THROW checks just the type, so the text is compared here and the error is
          // thrown on for the macro to see.
          EXPECT_STREQ(error.what(), "The cropped surface contains non-manifold edges.");
          throw;
        }
      },
      std::runtime_error);
}

// The message and the kind of the failure of one call.
template <typename Kind, typename Call>
void expect_failure(Call call, const std::string& message) {
  SCOPED_TRACE(message);
  try {
    call();
    ADD_FAILURE() << "no failure, expected: " << message;
  } catch (const Kind& error) {
    EXPECT_EQ(error.what(), message);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "other failure: " << error.what();
  }
}

TEST(MeshSolidification, BadInputAndUnmeetableThicknessesFailWithTheirMessages) {
  const vgr_v2::CellMatrix cell = vgr_v2::CellMatrix::Identity();
  const TriangleMesh sheet = testing::flat_sheets(4, {0.0});
  // The layers of a flat sheet and one rising from 0.15 to 0.25 above it
  // cross from a thickness of about 0.15.
  const TriangleMesh stacked = testing::flat_sheets(4, {-0.1, {0.1, 0.1}});
  // Returns the call instead of making it, so that expect_failure can run it inside its try block.
  // The two values are copied because the parameters end when this lambda returns; the mesh is
  // held by reference and must outlive the call, as a temporary in the same statement does.
  auto solidify = [&](const TriangleMesh& mesh, double thickness, bool inversion = false) {
    return [&, thickness, inversion] {
      generate_mesh_solidification(mesh, thickness, cell, CELL_LOWER, CELL_UPPER, {}, inversion);
    };
  };
  const std::string positive = "Thickness must be a positive finite value.";
  for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
    // The mesh is empty as well, so getting the thickness message shows that the thickness is
    // checked first.
    expect_failure<std::invalid_argument>(solidify(TriangleMesh(), bad), positive);
  }
  expect_failure<std::invalid_argument>(solidify(TriangleMesh(), 0.1),
                                        "The current surface does not contain any triangles.");
  // At 0.2 each layer moves 0.1 towards the other sheet, and the gap of 0.15 to 0.25 closes where
  // it measures 0.2, near x = 0.
  expect_failure<std::invalid_argument>(
      solidify(stacked, 0.2), "The inner and outer offsets intersect. Reduce the thickness or use Faceted Solid.");
  EXPECT_NO_THROW(solidify(stacked, 0.1)());

  // The sheet at z = 0 grows to -0.5 and 0.5, which is the whole cube, so nothing is left over.
  expect_failure<std::invalid_argument>(
      solidify(sheet, 1.0, true),
      "The thickened surface occupies the complete translated unit-cell volume, so its inversion is empty. "
      "Reduce the thickness.");
}

TEST(MeshSolidification, ClosedInwardWoundSurfaceGivesTwoLayersTurnedOutward) {
  // An octahedron well inside the cell, wound inward: no border, no wall.
  Points v(6, 3);
  v << 0.2, 0, 0, -0.2, 0, 0, 0, 0.2, 0, 0, -0.2, 0, 0, 0, 0.2, 0, 0, -0.2;
  Indices f(8, 3);
  f << 0, 4, 2, 2, 4, 1, 1, 4, 3, 3, 4, 0, 0, 2, 5, 2, 1, 5, 1, 3, 5, 3, 0, 5;
  const TriangleMesh inward(v, f);
  ASSERT_LT(vgr_v2::signed_volume(inward), 0.0);
  const SolidResult result =
      generate_mesh_solidification(inward, 0.02, vgr_v2::CellMatrix::Identity(), CELL_LOWER, CELL_UPPER);
  EXPECT_EQ(result.info["boundary_edge_count"], 0);
  EXPECT_EQ(result.info["component_count"], 2);
  EXPECT_EQ(result.mesh.face_count(), 16);
  // The outer skin encloses more than the inner one, so the sum is positive only if the layers
  // were turned round from the inward winding of the input.
  EXPECT_GT(vgr_v2::signed_volume(result.mesh), 0.0);
  EXPECT_TRUE(vgr_v2::has_consistent_winding(result.mesh.faces));
}

TEST(MeshInversion, FlatWallLeavesTwoSlabsInVolumeOrderAndBalances) {
  // The wall's border lies in the box faces (coplanar operands); the slabs
  // below and above come larger first.
  std::vector<int> progress;
  const SolidResult result =
      generate_mesh_solidification(testing::flat_sheets(3, {0.1}), 0.4, vgr_v2::CellMatrix::Identity(), CELL_LOWER,
                                   CELL_UPPER, [&](int value) { progress.push_back(value); }, true);
  EXPECT_EQ(progress, (std::vector<int>{38, 52, 100}));
  const Record& info = result.info;
  EXPECT_EQ(keys_of(info),
            (std::vector<std::string>{"method_key", "method", "thickness_mm", "inversion", "boolean_engine",
                                      "boundary_edge_count", "offset_intersection_count", "source_wall_volume_mm3",
                                      "unit_cell_volume_mm3", "expected_volume_mm3", "volume_error_percent",
                                      "vertex_count", "triangle_count", "volume_mm3", "area_mm2", "component_count",
                                      "components", "watertight", "manifold", "winding_consistent",
                                      "elapsed_seconds", "volume_fraction", "specific_surface_mm_inv"}));
  EXPECT_EQ(info["boolean_engine"], "CGAL");
  // The wall reaches from z = 0.1 - 0.2 to 0.1 + 0.2 over a 1 x 1 base, a volume of 0.4, which
  // leaves 0.6 of the unit cube.
  EXPECT_NEAR(info["source_wall_volume_mm3"].get<double>(), 0.4, 1e-12);
  EXPECT_NEAR(info["expected_volume_mm3"].get<double>(), 0.6, 1e-12);
  EXPECT_NEAR(info["volume_mm3"].get<double>(), 0.6, 1e-12);
  EXPECT_LT(info["volume_error_percent"].get<double>(), 1e-9);
  EXPECT_TRUE(vgr_v2::is_watertight(result.mesh.faces));
  ASSERT_EQ(info["component_count"], 2);
  const Record& parts = info["components"];
  // Above: 0.3 < z < 0.5 (0.2 mm³); below: -0.5 < z < -0.1 (0.4 mm³).
  EXPECT_EQ(parts[0]["index"], 0);
  EXPECT_NEAR(parts[0]["volume_mm3"].get<double>(), 0.4, 1e-12);
  EXPECT_NEAR(parts[1]["volume_mm3"].get<double>(), 0.2, 1e-12);
  EXPECT_NEAR(parts[0]["area_mm2"].get<double>() + parts[1]["area_mm2"].get<double>(),
              info["area_mm2"].get<double>(), 1e-12);

  const auto split = split_solid_components(result.mesh);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_LT(vgr_v2::area_weighted_centroid(split[0])[2], 0.0);
}

TEST(MeshInversion, SmoothedSamplesInvertAndBalanceTheBox) {
  // The gyroid meets the cell faces obliquely: its clipped slivers there
  // would fold the wall over itself without the unfolded wall.
  for (const auto& [name, thickness] : std::vector<std::pair<const char*, double>>{{"schwarz_p.lqx", 0.5},
                                                                                    {"oblique_gyroid.lqx", 0.3}}) {
    SCOPED_TRACE(name);
    const auto sample = testing::smoothed_sample(name);
    const SolidResult result =
        generate_mesh_solidification(sample.mid_surface, thickness, sample.cell, CELL_LOWER, CELL_UPPER, {}, true);
    const Record& info = result.info;
    const double box = std::abs(sample.cell.determinant());
    EXPECT_NEAR(info["unit_cell_volume_mm3"].get<double>(), box, 1e-9 * box);
    // What remains of the box after taking away the wall and its inversion; it would be zero if
    // both filled the cell exactly, and 0.1 percent of the box is allowed.
    const double balance = box - info["source_wall_volume_mm3"].get<double>() - info["volume_mm3"].get<double>();
    EXPECT_LT(std::abs(balance), 1e-3 * box);
    // The error is relative to the expected volume, not to the box, so the same gap weighs more
    // the thicker the wall is.
    EXPECT_NEAR(info["volume_error_percent"].get<double>(),
                100 * std::abs(balance) / info["expected_volume_mm3"].get<double>(), 1e-9);
    // The two labyrinths, larger first.
    ASSERT_EQ(info["component_count"], 2);
    EXPECT_GE(info["components"][0]["volume_mm3"].get<double>(), info["components"][1]["volume_mm3"].get<double>());
    EXPECT_TRUE(vgr_v2::is_watertight(result.mesh.faces));
    EXPECT_TRUE(vgr_v2::has_consistent_winding(result.mesh.faces));
  }
}

// The fractional points of `mesh` on the plane where coordinate `axis` is
// `value` (to 1e-9).
std::vector<Eigen::RowVector3d> points_on_plane(const TriangleMesh& mesh, const vgr_v2::CellMatrix& cell, int axis,
                                                double value) {
  std::vector<Eigen::RowVector3d> points;
  const Points fractional = fractional_vertices(mesh, cell);
  for (Eigen::Index v = 0; v < fractional.rows(); ++v) {
    if (std::abs(fractional(v, axis) - value) < 1e-9) points.push_back(fractional.row(v));
  }
  return points;
}

TEST(MeshInversion, ThickWallsOfTheGrownPeriodicSurfaceBalanceTheBoxAndTile) {
  // Walls whose cropped border folds over itself on the box faces (the gyroid
  // meets them at grazing angles) and whose cell-cut slivers lie on them:
  // with the periodic surface given, the inversion subtracts its wall grown
  // beyond the box. Over a translated box too.
  struct Case {
    const char* name;
    double thickness;
    std::array<double, 3> offset;
  };
  for (const Case& c : std::vector<Case>{{"gyroid.lqx", 1.0, {0.0, 0.0, 0.0}},
                                         {"schwarz_d.lqx", 1.0, {0.0, 0.0, 0.0}},
                                         {"oblique_gyroid.lqx", 1.0, {0.25, 0.0, 0.0}}}) {
    SCOPED_TRACE(c.name);
    const auto sample = testing::smoothed_sample(c.name);
    TranslationState translation;
    translation.offset = c.offset;
    const Points origins = translation.fractional_origins();
    const auto [low, high] = translation.fractional_bounds();
    const FractionalBound lower{low[0], low[1], low[2]}, upper{high[0], high[1], high[2]};
    const TriangleMesh mid = materialize_periodic_mesh(sample.cell_mesh, origins, sample.cell, lower, upper);
    const SolidResult result = generate_mesh_solidification(mid, c.thickness, sample.cell, lower, upper, {}, true,
                                                            PeriodicSurfaceSource{&sample.cell_mesh, &origins});
    const Record& info = result.info;
    // The record is the cropped wall's; the parts fill the rest of the box.
    const double box = std::abs(sample.cell.determinant());
    const SolidResult wall = generate_mesh_solidification(mid, c.thickness, sample.cell, lower, upper);
    EXPECT_NEAR(info["source_wall_volume_mm3"].get<double>(), wall.info["volume_mm3"].get<double>(), 1e-9 * box);
    const double balance = box - info["source_wall_volume_mm3"].get<double>() - info["volume_mm3"].get<double>();
    EXPECT_LT(std::abs(balance), 5e-3 * box);
    EXPECT_TRUE(vgr_v2::is_watertight(result.mesh.faces));
    EXPECT_TRUE(vgr_v2::has_consistent_winding(result.mesh.faces));
    // The two labyrinths, larger first.
    ASSERT_EQ(info["component_count"], 2);
    const double first = info["components"][0]["volume_mm3"].get<double>();
    const double second = info["components"][1]["volume_mm3"].get<double>();
    EXPECT_GE(first, second);
    EXPECT_GT(second, 0.4 * info["expected_volume_mm3"].get<double>());

    // Opposite box faces carry the same section, so copies of the part tile.
    for (int axis = 0; axis < 3; ++axis) {
      const auto on_lower = points_on_plane(result.mesh, sample.cell, axis, lower[static_cast<std::size_t>(axis)]);
      const auto on_upper = points_on_plane(result.mesh, sample.cell, axis, upper[static_cast<std::size_t>(axis)]);
      EXPECT_GT(on_lower.size(), 10u);
      EXPECT_EQ(on_lower.size(), on_upper.size());
      Eigen::RowVector3d shift = Eigen::RowVector3d::Zero();
      shift(axis) = 1.0;
      std::size_t matched = 0;
      for (const auto& p : on_lower) {
        for (const auto& q : on_upper) {
          if ((p + shift - q).norm() < 1e-7) {
            ++matched;
            break;
          }
        }
      }
      EXPECT_EQ(matched, on_lower.size()) << "axis " << axis;
    }
  }
}

TEST(MeshInversion, CoveringOriginsReachIntoTheBoxAndLeaveOutCopiesThatOnlyTouchIt) {
  const Eigen::RowVector3d source_lower(-0.5, -0.5, -0.5), source_upper(0.5, 0.5, 0.5);
  // Along a: copies at -0.75 and 0.25 reach into [-0.6, 0.6]; along b and c
  // the box is the copy at 0 only touching its neighbours.
  const Points origins = _covering_origins(source_lower, source_upper, Eigen::RowVector3d(0.25, 0.0, 0.0),
                                           {-0.6, -0.5, -0.5}, {0.6, 0.5, 0.5});
  Points expected(2, 3);
  expected << -0.75, 0.0, 0.0, 0.25, 0.0, 0.0;
  EXPECT_EQ(origins, expected);
  // A box grown beyond one cell on every side takes the 27 copies around it.
  EXPECT_EQ(_covering_origins(source_lower, source_upper, Eigen::RowVector3d::Zero(), {-0.7, -0.7, -0.7},
                              {0.7, 0.7, 0.7})
                .rows(),
            27);
}

}  // namespace
}  // namespace vgr_app
