// `vugra3d-engine nurbs` run as a program: the info record of a tiled sample
// with its STEP surface read back, the text summary, and the errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/engine_usage.hpp"
#include "tests/tools/run_process.hpp"
#include "vgr_v2/record.hpp"

namespace {

namespace fs = std::filesystem;
using vgr_test::run_process;
using vgr_v2::Record;

const std::string TOOL = VGR_ENGINE_TOOL;
const fs::path SAMPLES = VGR_SAMPLES_DIR;

// Gives each test an empty directory of its own and removes it afterwards. GoogleTest runs
// TearDown even when an ASSERT has ended the test early.
class EngineNurbs : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name is added because tests run in one process share the process id.
    directory_ = fs::temp_directory_path() / ("vgr_engine_nurbs_" + std::to_string(::getpid()) + "_" + info->name());
    // Process ids are reused, so a directory left by an earlier run could carry this name and
    // would spoil the listing check below.
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }
  fs::path directory_;
};

TEST_F(EngineNurbs, TiledSurfaceRecordAndItsStepFileReadBack) {
  const fs::path step = directory_ / "surface.step";
  const auto result = run_process({TOOL, "nurbs", (SAMPLES / "petrie_coxeter.lqx").string(), "--translation", "2,1,1",
                                   "--step", step.string(), "--json"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  // Standard output is the one JSON line: OpenCASCADE's printers are silent.
  const Record record = Record::parse(result.out);
  const Record& info = record["info"];
  EXPECT_EQ(info["method_key"], "nurbs_surface");
  // A translation of 2,1,1 asks for 2 * 1 * 1 = 2 copies of the cell.
  EXPECT_EQ(info["periodic_instance_count"], 2);
  // Each copy carries the full initial set of patches, so the total is exactly twice that set,
  // with nothing added by refinement or lost in tiling.
  EXPECT_EQ(info["nurbs_patch_count"].get<int>(), 2 * info["adaptive_initial_patch_count"].get<int>());
  const Record& written = record["step"];
  EXPECT_EQ(written["surface_count"], 1);
  EXPECT_EQ(written["nurbs_patch_count"], info["nurbs_patch_count"]);
  // One B-spline face per patch means that no patch was split, merged or dropped on the way into
  // the STEP file.
  EXPECT_EQ(written["b_spline_face_count"], info["nurbs_patch_count"]);
  EXPECT_EQ(written["brep_valid"], true);
  EXPECT_EQ(written["bytes"].get<std::uintmax_t>(), fs::file_size(step));
  // The directory was empty before the run, so this listing also shows that no temporary file is
  // left beside the result.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(directory_), fs::directory_iterator()),
            std::vector<fs::path>{step});
}

TEST_F(EngineNurbs, TextSummaryAndFailures) {
  const auto text = run_process({TOOL, "nurbs", (SAMPLES / "schwarz_p.lqx").string()});
  ASSERT_EQ(text.status, 0) << text.err;
  // The figures add up: 284 ring patches and 0 added by refinement give 284 patches, all of them
  // B-spline.
  const std::string head =
      "schwarz_p_#1 — NURBS Surface\npatches: 284 (284 B-Spline) · 284 ring patches · 0 added by refinement\n";
  // substr from 0 accepts output shorter than the expected head, so a short report fails the
  // comparison and does not throw.
  EXPECT_EQ(text.out.substr(0, head.size()), head);

  // A folder in place of the STEP target fails with the target's path and
  // leaves the folder alone.
  const fs::path folder = directory_ / "taken.step";
  fs::create_directories(folder);
  const auto taken = run_process({TOOL, "nurbs", (SAMPLES / "petrie_coxeter.lqx").string(), "--step", folder.string()});
  EXPECT_EQ(taken.status, 1);
  EXPECT_EQ(Record::parse(taken.out)["path"], folder.string());
  EXPECT_TRUE(fs::is_directory(folder));

  const auto missing = run_process({TOOL, "nurbs", (directory_ / "missing.lqx").string()});
  EXPECT_EQ(missing.status, 1);
  // The directory is empty of samples, so this path cannot exist and the failure comes from
  // reading the input.
  EXPECT_EQ(Record::parse(missing.out)["kind"], "FileNotFoundError");
}

// This suite has a name of its own because GoogleTest does not allow TEST and TEST_F in one suite.
// It needs no directory, as none of these commands should get as far as writing.
TEST(EngineNurbsUsage, MalformedCommandLines) {
  const std::string file = (SAMPLES / "petrie_coxeter.lqx").string();
  // A translation takes exactly three whole numbers. 0 and 101 are refused as factors, while
  // 20,20,3 is refused with moderate factors but a product of 20 * 20 * 3 = 1200 copies.
  vgr_test::expect_usage_errors(TOOL, {{"nurbs"},
                                       {"nurbs", file, "--translation"},
                                       {"nurbs", file, "--translation", "2,1"},
                                       {"nurbs", file, "--translation", "2,1,1,1"},
                                       {"nurbs", file, "--translation", "0,1,1"},
                                       {"nurbs", file, "--translation", "101,1,1"},
                                       {"nurbs", file, "--translation", "20,20,3"},
                                       {"nurbs", file, "--translation", "a,b,c"},
                                       {"nurbs", file, "--structure", "9"},
                                       {"nurbs", file, "--step"},
                                       {"nurbs", file, "--unknown"}});
}

}  // namespace
