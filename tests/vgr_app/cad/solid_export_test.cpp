// Faceted STEP export: solids per watertight component, read back by
// OpenCASCADE with their volume; decimation limits; no file on failure.
#include "vgr_app/cad/solid_export.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "vgr_app/cad/step_io.hpp"

namespace {

namespace fs = std::filesystem;
using vgr_v2::TriangleMesh;

// The cube [o, o + s]^3, outward wound.
TriangleMesh cube(double ox, double s = 1.0) {
  vgr_v2::Points v(8, 3);
  for (int i = 0; i < 8; ++i) v.row(i) << ox + s * (i & 1), s * ((i >> 1) & 1), s * ((i >> 2) & 1);
  vgr_v2::Indices f(12, 3);
  f << 0, 2, 1, 1, 2, 3,  // z = 0
      4, 5, 6, 5, 7, 6,   // z = s
      0, 1, 4, 1, 5, 4,   // y = 0
      2, 6, 3, 3, 6, 7,   // y = s
      0, 4, 2, 2, 4, 6,   // x = 0
      1, 3, 5, 3, 7, 5;   // x = s
  return TriangleMesh(v, f);
}

// A torus of n x m quads split into 2 n m triangles, outward wound.
TriangleMesh torus(int n, int m, double major = 10.0, double minor = 3.0) {
  vgr_v2::Points v(n * m, 3);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      const double u = 2.0 * std::numbers::pi * i / n, w = 2.0 * std::numbers::pi * j / m;
      v.row(i * m + j) << (major + minor * std::cos(w)) * std::cos(u), (major + minor * std::cos(w)) * std::sin(u),
          minor * std::sin(w);
    }
  }
  vgr_v2::Indices f(2 * n * m, 3);
  for (int i = 0, k = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      const std::int64_t a = i * m + j, b = ((i + 1) % n) * m + j, c = ((i + 1) % n) * m + (j + 1) % m,
                         d = i * m + (j + 1) % m;
      f.row(k++) << a, b, c;
      f.row(k++) << a, c, d;
    }
  }
  TriangleMesh mesh(v, f);
  if (vgr_v2::signed_volume(mesh) < 0.0) mesh.faces.col(1).swap(mesh.faces.col(2));
  return mesh;
}

TriangleMesh reversed(TriangleMesh mesh) {
  mesh.faces.col(1).swap(mesh.faces.col(2));
  return mesh;
}

class StepFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("vgr_step_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::vector<fs::path> files() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename());
    return found;
  }
  fs::path folder_;
};

TEST_F(StepFolder, ClosedComponentsBecomeSolidsThatReadBackWithTheirVolume) {
  // Two cubes, the second wound inward, and one open triangle.
  vgr_v2::Points stray(3, 3);
  stray << 0, 5, 0, 1, 5, 0, 0, 6, 0;
  vgr_v2::Indices stray_face(1, 3);
  stray_face << 0, 1, 2;
  const TriangleMesh mesh = vgr_v2::concatenate(
      {reversed(vgr_v2::concatenate({cube(0.0, 2.0), reversed(cube(3.0, 1.0))})), TriangleMesh(stray, stray_face)});
  const fs::path path = folder_ / "solids.step";
  std::vector<int> progress;
  const vgr_v2::Record record = vgr_app::export_solid_step(mesh, path, [&](int p) { progress.push_back(p); });
  EXPECT_EQ(record.dump(),
            R"({"source_triangles":25,"step_triangles":25,"solid_count":2,"verified_solid_count":2,"brep_valid":true})");
  EXPECT_EQ(progress, (std::vector<int>{82, 92, 100}));  // fewer than 100 faces: nothing before 82

  // A reader with its default healing finds both solids with their volumes.
  const std::vector<double> volumes = vgr_app::step_solid_volumes(path);
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_NEAR(volumes[0] + volumes[1], 9.0, 1e-9);
  EXPECT_NEAR(std::max(volumes[0], volumes[1]), 8.0, 1e-9);
}

TEST_F(StepFolder, OpenMeshIsRefused) {
  TriangleMesh open = cube(0.0);
  open.faces.conservativeResize(10, 3);
  try {
    vgr_app::export_solid_step(open, folder_ / "open.step");
    ADD_FAILURE() << "an open mesh was written";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The mesh does not contain a watertight solid.");
  }
}

TEST(PrepareStepMesh, DecimatesOnlyAboveTheLimit) {
  // 25,000 triangles are kept as they are; a closed mesh always has an even
  // count, so 25,002 is the first one reduced.
  const TriangleMesh at_limit = reversed(torus(125, 100));
  ASSERT_EQ(at_limit.face_count(), 25000);
  const TriangleMesh kept = vgr_app::prepare_step_mesh(at_limit);
  EXPECT_EQ(kept.vertices, at_limit.vertices);
  EXPECT_EQ(kept.faces, reversed(at_limit).faces);  // turned outward
  EXPECT_GT(vgr_v2::signed_volume(kept), 0.0);

  const TriangleMesh above = torus(463, 27);
  ASSERT_EQ(above.face_count(), 25002);
  const TriangleMesh reduced = vgr_app::prepare_step_mesh(above);
  EXPECT_LT(reduced.face_count(), 25002);
  EXPECT_LE(reduced.face_count(), 25000);
  EXPECT_TRUE(vgr_v2::is_watertight(reduced.faces));
  EXPECT_NEAR(vgr_v2::signed_volume(reduced) / vgr_v2::signed_volume(above), 1.0, 0.02);
}

TEST(PrepareStepMesh, DecimationKeepsSmallSolidsBesideALargeOne) {
  // A tiled faceted solid has small pieces where the crop box cuts corners
  // off the wall. Decimating everything at once collapses such a piece
  // first (its edges cost least) and loses that solid. Cases: a small
  // tetrahedron beside a torus just above the limit, and beside one reduced
  // to a fifth.
  vgr_v2::Points corners(4, 3);
  corners << 20, 0, 0, 20.001, 0, 0, 20, 0.001, 0, 20, 0, 0.001;
  vgr_v2::Indices sides(4, 3);
  sides << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
  const TriangleMesh small(corners, sides);
  ASSERT_GT(vgr_v2::signed_volume(small), 0.0);
  for (const auto& [n, m] : {std::pair{463, 27}, std::pair{500, 125}}) {
    SCOPED_TRACE(n);
    const TriangleMesh mesh = vgr_v2::concatenate({torus(n, m), small});
    const TriangleMesh reduced = vgr_app::prepare_step_mesh(mesh);
    EXPECT_LE(reduced.face_count(), 25000);
    EXPECT_TRUE(vgr_v2::is_watertight(reduced.faces));
    EXPECT_TRUE(vgr_v2::has_consistent_winding(reduced.faces));
    const auto parts = vgr_v2::split_edge_connected_components(reduced);
    ASSERT_EQ(parts.size(), 2u);
    // The small solid is kept as it was.
    const auto& kept = parts[0].face_count() == 4 ? parts[0] : parts[1];
    ASSERT_EQ(kept.face_count(), 4);
    EXPECT_EQ(kept.vertices, corners);
    EXPECT_NEAR(vgr_v2::signed_volume(reduced) / vgr_v2::signed_volume(mesh), 1.0, 0.02);
  }
}

TEST_F(StepFolder, DecimationThatLosesVolumeIsRefusedAndWritesNothing) {
  // 7,000 separate tetrahedra: reaching 25,000 triangles collapses some of
  // them, which loses far more than 2 % of the volume.
  std::vector<TriangleMesh> parts;
  for (int i = 0; i < 7000; ++i) {
    vgr_v2::Points v(4, 3);
    const double x = 2.0 * (i % 100), y = 2.0 * (i / 100);
    v << x, y, 0, x + 1, y, 0, x, y + 1, 0, x, y, 1;
    vgr_v2::Indices f(4, 3);
    f << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
    parts.emplace_back(v, f);
  }
  const TriangleMesh many = vgr_v2::concatenate(parts);
  ASSERT_EQ(many.face_count(), 28000);
  const fs::path target = folder_ / "tetrahedra.step";
  try {
    vgr_app::write_step_file_atomically(target, [&](const fs::path& path) { vgr_app::export_solid_step(many, path); });
    ADD_FAILURE() << "the decimated mesh was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Automatic STEP simplification could not preserve a valid closed mesh.");
  }
  EXPECT_TRUE(files().empty());
}

TEST_F(StepFolder, FailedVerificationKeepsTheOldFileAndLeavesNoTemporary) {
  const fs::path target = folder_ / "part.step";
  std::ofstream(target) << "old";
  try {
    vgr_app::write_step_file_atomically(target, [&](const fs::path& path) {
      vgr_app::export_solid_step(vgr_v2::concatenate({cube(0.0), cube(2.0)}), path);
      vgr_app::verify_solid_step(path, 1);
    });
    ADD_FAILURE() << "the verification passed";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "STEP verification found an unexpected number of solids (2, expected 1).");
  }
  EXPECT_EQ(files(), std::vector<fs::path>{"part.step"});
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");

  // A verified export replaces it.
  vgr_app::write_step_file_atomically(target, [&](const fs::path& path) {
    EXPECT_EQ(path.parent_path(), folder_);
    EXPECT_TRUE(path.filename().string().ends_with(".step.part"));
    vgr_app::export_solid_step(cube(0.0), path);
  });
  EXPECT_EQ(files(), std::vector<fs::path>{"part.step"});
  EXPECT_GT(fs::file_size(target), 1000u);
}

}  // namespace
