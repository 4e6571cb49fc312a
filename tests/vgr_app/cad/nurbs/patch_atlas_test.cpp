// The ring patch atlas on smoothed sample midsurfaces and on small meshes.
#include "vgr_app/cad/nurbs/patch_atlas.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <map>
#include <set>
#include <tuple>

#include "tests/vgr_app/cad/nurbs/midsurface_fixtures.hpp"
#include "tests/vgr_v2/surface_fixtures.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_app {
namespace {

using testing::Midsurface;
using testing::smoothed_midsurface;
using vgr_v2::IndexVector;
using vgr_v2::Indices;
using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>;

Key key_of(const GroupKeys& keys, Eigen::Index f) { return {keys(f, 0), keys(f, 1), keys(f, 2), keys(f, 3)}; }

// True when `point` lies in the triangle (a, b, c) within `tolerance`: close
// to its plane and with barycentric coordinates inside.
bool in_triangle(const Eigen::Vector3d& point, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                 const Eigen::Vector3d& c, double tolerance) {
  Eigen::Matrix<double, 3, 2> edges;
  edges << b - a, c - a;
  const Eigen::Vector2d lambda = edges.colPivHouseholderQr().solve(point - a);
  const double slack = 1e-6;
  return (edges * lambda - (point - a)).norm() <= tolerance && lambda.minCoeff() >= -slack &&
         lambda.sum() <= 1.0 + slack;
}

class SampleAtlas : public ::testing::TestWithParam<std::string> {};

TEST_P(SampleAtlas, LabelsTraceEveryTriangleToItsRingAndLatticeImage) {
  const Midsurface& mid = smoothed_midsurface(GetParam());
  const GroupKeys keys = _classify_mid_surface_patches(mid.mesh, mid.source, mid.cell_matrix);
  ASSERT_EQ(keys.rows(), mid.mesh.face_count());
  // The triangles of each ring, to look the traced image up.
  std::map<std::int64_t, std::vector<Eigen::Index>> ring_faces;
  for (Eigen::Index f = 0; f < mid.source.faces.rows(); ++f) ring_faces[mid.source.regions(f)].push_back(f);

  std::set<std::int64_t> rings;
  Eigen::Index untraced = 0;
  for (Eigen::Index f = 0; f < keys.rows(); ++f) {
    const Eigen::Vector3d centroid = (mid.mesh.vertices.row(mid.mesh.faces(f, 0)) +
                                      mid.mesh.vertices.row(mid.mesh.faces(f, 1)) +
                                      mid.mesh.vertices.row(mid.mesh.faces(f, 2))).transpose() / 3.0;
    const Eigen::RowVector3d image(static_cast<double>(keys(f, 1)), static_cast<double>(keys(f, 2)),
                                   static_cast<double>(keys(f, 3)));
    bool traced = false;
    for (const Eigen::Index s : ring_faces[keys(f, 0)]) {
      Eigen::Vector3d corner[3];
      for (int k = 0; k < 3; ++k) {
        const Eigen::RowVector3d fractional = mid.source.vertices.row(mid.source.faces(s, k)) +
                                              mid.source.shifts.block<1, 3>(s, 3 * k).cast<double>() + image;
        corner[k] = (fractional * mid.cell_matrix).transpose();
      }
      // The midsurface is the working mesh clipped and rounded to 5
      // fractional decimals: its pieces lie in their source triangles.
      if (in_triangle(centroid, corner[0], corner[1], corner[2], 1e-3)) {
        traced = true;
        break;
      }
    }
    if (!traced) ++untraced;
    rings.insert(keys(f, 0));
  }
  EXPECT_EQ(untraced, 0);
  // Every ring reaches into the centred cell.
  EXPECT_EQ(static_cast<std::int64_t>(rings.size()), mid.ring_count);
}

TEST_P(SampleAtlas, PatchesAreTheEdgeConnectedGroupsOfOneRingImageNumberedByFirstTriangle) {
  const Midsurface& mid = smoothed_midsurface(GetParam());
  const GroupKeys keys = _classify_mid_surface_patches(mid.mesh, mid.source, mid.cell_matrix);
  const IndexVector ids = _connected_patch_ids(mid.mesh.faces, keys);
  ASSERT_EQ(ids.size(), mid.mesh.face_count());

  std::int64_t next = 0;
  std::map<std::int64_t, Key> patch_key;
  std::map<Key, std::vector<Eigen::Index>> groups;
  for (Eigen::Index f = 0; f < ids.size(); ++f) {
    ASSERT_LE(ids(f), next) << "numbers follow the first triangle of each patch";
    if (ids(f) == next) ++next;
    const auto [entry, inserted] = patch_key.try_emplace(ids(f), key_of(keys, f));
    EXPECT_EQ(entry->second, key_of(keys, f)) << "patch " << ids(f) << " mixes group keys";
    groups[key_of(keys, f)].push_back(f);
  }
  // Within each ring image, one patch per edge-connected piece.
  for (const auto& [key, faces] : groups) {
    Indices sub(static_cast<Eigen::Index>(faces.size()), 3);
    std::set<std::int64_t> patches;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      sub.row(static_cast<Eigen::Index>(i)) = mid.mesh.faces.row(faces[i]);
      patches.insert(ids(faces[i]));
    }
    std::int64_t components = 0;
    vgr_v2::edge_connected_components(sub, mid.mesh.vertex_count(), &components);
    EXPECT_EQ(static_cast<std::int64_t>(patches.size()), components);
  }
  EXPECT_GE(next, mid.ring_count);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleAtlas, ::testing::ValuesIn(testing::MIDSURFACE_SAMPLES), testing::sample_name);

TEST(ConnectedPatchIds, JoinOnlyThroughEdgesOfTwoTrianglesWithEqualKeys) {
  struct Case {
    const char* name;
    std::vector<std::array<std::int64_t, 3>> faces;
    std::vector<std::int64_t> rings;  // key (ring, 0, 0, 0)
    std::vector<std::int64_t> expected;
  };
  const std::vector<Case> cases{
      // A strip 0-1-2-3 whose third triangle belongs to another ring: the
      // first ring is cut into two pieces with one key.
      {"cut ring", {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}}, {7, 7, 8, 7}, {0, 0, 1, 2}},
      {"vertex contact", {{0, 1, 2}, {0, 3, 4}}, {7, 7}, {0, 1}},
      // Three triangles on one edge: non-manifold, nothing joined through it.
      {"fin", {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}, {7, 7, 7}, {0, 1, 2}},
      {"numbered by first triangle", {{0, 1, 2}, {3, 4, 5}, {1, 6, 2}}, {9, 4, 9}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    Indices faces(static_cast<Eigen::Index>(c.faces.size()), 3);
    GroupKeys keys = GroupKeys::Zero(faces.rows(), 4);
    for (Eigen::Index f = 0; f < faces.rows(); ++f) {
      faces.row(f) << c.faces[f][0], c.faces[f][1], c.faces[f][2];
      keys(f, 0) = c.rings[f];
    }
    const IndexVector ids = _connected_patch_ids(faces, keys);
    EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.end()), c.expected) << c.name;
  }
  // The same ring in two lattice images is two patches.
  Indices faces(2, 3);
  faces << 0, 1, 2, 1, 3, 2;
  GroupKeys keys(2, 4);
  keys << 5, 0, 0, 0, 5, 1, 0, 0;
  const IndexVector ids = _connected_patch_ids(faces, keys);
  EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.end()), (std::vector<std::int64_t>{0, 1}));
}

TEST(PeriodicPatchSource, CopiesTheSmoothedArraysOnlyWhenAllFourExist) {
  vgr_v2::TPS surface("memory", "grid", "grid", {10, 10, 10}, {90, 90, 90}, vgr_v2::testing::plane_grid_rings(2));
  EXPECT_FALSE(periodic_patch_source(surface).has_value()) << "never smoothed";
  surface.smooth_no_pce();
  const auto source = periodic_patch_source(surface);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->vertices, *surface._smoothed_periodic_vertices);
  EXPECT_EQ(source->faces, *surface._smoothed_periodic_faces);
  EXPECT_EQ(source->shifts, *surface._smoothed_periodic_shifts);
  EXPECT_EQ(source->regions, *surface._smoothed_periodic_regions);
  surface._smoothed_periodic_regions.reset();
  EXPECT_FALSE(periodic_patch_source(surface).has_value()) << "rings without region numbers";
}

TEST(ClassifyMidSurfacePatches, AThinCornerPieceBelongsToTheTriangleItWasCutFrom) {
  // Ring 0: a large triangle; ring 1: a small one at its corner (0.6, 0).
  PeriodicPatchSource source;
  source.vertices.resize(5, 3);
  source.vertices << 0.0, 0.0, 0.5, 0.6, 0.0, 0.5, 0.0, 0.6, 0.5, 0.7, 0.0, 0.5, 0.6, 0.1, 0.5;
  source.faces.resize(2, 3);
  source.faces << 0, 1, 2, 1, 3, 4;
  source.shifts = vgr_v2::FaceShifts::Zero(2, 9);
  source.regions.resize(2);
  source.regions << 0, 1;
  // A sliver of the large triangle next to that corner, one cell along -c:
  // its centroid is far nearer the small triangle's centroid than the large
  // one's. In a cell as thin as the second, only copies of the source near
  // the midsurface would not be enough, and every copy is searched.
  vgr_v2::Points fractional(3, 3);
  fractional << 0.55, 0.0, -0.5, 0.59, 0.0, -0.5, 0.55, 0.04, -0.5;
  Indices face(1, 3);
  face << 0, 1, 2;
  for (const vgr_v2::CellMatrix& cell :
       {vgr_v2::CellMatrix(vgr_v2::CellMatrix::Identity() * 10.0), vgr_v2::CellMatrix(Eigen::Vector3d(10, 10, 0.001).asDiagonal())}) {
    const GroupKeys keys = _classify_mid_surface_patches(vgr_v2::TriangleMesh(fractional * cell, face), source, cell);
    EXPECT_EQ(key_of(keys, 0), Key(0, 0, 0, -1)) << cell;
  }
}

TEST(ClassifyMidSurfacePatches, RejectsRingDataOfMismatchedSizes) {
  const Midsurface& mid = smoothed_midsurface("petrie_coxeter");
  PeriodicPatchSource broken = mid.source;
  broken.regions.conservativeResize(broken.regions.size() - 1);
  EXPECT_THROW(_classify_mid_surface_patches(mid.mesh, broken, mid.cell_matrix), std::invalid_argument);
  broken = mid.source;
  broken.faces(0, 0) = broken.vertices.rows();
  EXPECT_THROW(_classify_mid_surface_patches(mid.mesh, broken, mid.cell_matrix), std::invalid_argument);
}

TEST(TriangulateAdaptivePatches, SplitsFailingPatchesIntoSingleTriangles) {
  IndexVector ids(8);
  ids << 0, 1, 1, 0, 1, 1, 2, 1;  // patch 1 has five triangles
  const auto refined = _triangulate_adaptive_patches(ids, {1});
  EXPECT_EQ(refined.added_patches, 4);
  EXPECT_EQ(std::vector<std::int64_t>(refined.patch_ids.begin(), refined.patch_ids.end()),
            (std::vector<std::int64_t>{0, 1, 3, 0, 4, 5, 2, 6}));
  EXPECT_EQ(ids(2), 1) << "the input stays unchanged";

  try {
    _triangulate_adaptive_patches(refined.patch_ids, {3, 0});
    FAIL() << "a one-triangle patch cannot be refined";
  } catch (const _AdaptivePatchBuildError& error) {
    EXPECT_STREQ(error.what(), "OpenCascade could not build an individual NURBS triangle.");
    EXPECT_EQ(error.patch_id, 3);
    EXPECT_EQ(error.patch_ids, (std::vector<std::int64_t>{3}));
  }

  // A ring patch of a real atlas: every triangle its own patch, numbers dense.
  const Midsurface& mid = smoothed_midsurface("oblique_gyroid");
  const IndexVector atlas = testing::midsurface_patch_ids(mid);
  const std::int64_t patches = atlas.maxCoeff() + 1;
  std::vector<std::int64_t> sizes(static_cast<std::size_t>(patches), 0);
  for (Eigen::Index f = 0; f < atlas.size(); ++f) ++sizes[static_cast<std::size_t>(atlas(f))];
  const auto largest = std::max_element(sizes.begin(), sizes.end()) - sizes.begin();
  const auto split = _triangulate_adaptive_patches(atlas, {largest});
  EXPECT_EQ(split.added_patches, sizes[static_cast<std::size_t>(largest)] - 1);
  std::set<std::int64_t> numbers(split.patch_ids.begin(), split.patch_ids.end());
  EXPECT_EQ(static_cast<std::int64_t>(numbers.size()), patches + split.added_patches);
  EXPECT_EQ(*numbers.rbegin(), patches + split.added_patches - 1);
  for (Eigen::Index f = 0; f < atlas.size(); ++f) {
    if (atlas(f) != largest) {
      EXPECT_EQ(split.patch_ids(f), atlas(f));
    }
  }
}

}  // namespace
}  // namespace vgr_app
