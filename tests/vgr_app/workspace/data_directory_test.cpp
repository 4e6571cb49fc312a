#include "vgr_app/workspace/data_directory.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vgr_app {
namespace {

namespace fs = std::filesystem;

TEST(DataDirectory, TheBuildTreeHasTheInstalledLayout) {
  // A program of the build tree finds the source tree's files through the
  // build tree's data folder, as an installed one finds its copies.
  EXPECT_EQ(fs::canonical(data_path("samples")), fs::canonical(VGR_SAMPLES_DIR));
  EXPECT_TRUE(fs::is_regular_file(data_path("samples/gyroid.lqx")));
  EXPECT_TRUE(fs::is_regular_file(data_path(fs::path("scripts") / "install-deps.sh")));
  // A missing file is still named where it would be, beside the others.
  EXPECT_EQ(data_path("samples/missing.lqx"), data_path("samples") / "missing.lqx");
}

}  // namespace
}  // namespace vgr_app
