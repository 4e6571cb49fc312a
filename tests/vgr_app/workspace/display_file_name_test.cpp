/*
 * Checks that the name shown for a path drops white space just before the last extension, or at
 * the end without one, while leading spaces, letter case, inner dots and a leading dot stay.
 */
#include "vgr_app/workspace/display_file_name.hpp"

#include <gtest/gtest.h>

namespace vgr_app {
namespace {

TEST(DisplayFileName, TrailingStemSpaceIsDroppedAndTheRestKept) {
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"/data/gyroid.lqx", "gyroid.lqx"},
      {"/data/gyroid .lqx", "gyroid.lqx"},
      {"/data/gyroid \t .LQX", "gyroid.LQX"},
      {"/data/ leading.lqx", " leading.lqx"},
      {"/data/archive.tar.gz", "archive.tar.gz"},
      {"/data/no_extension ", "no_extension"},
      {"/data/.hidden", ".hidden"},
      {"relative/name  .lqx", "name.lqx"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_file_name(c.path).toStdString(), c.shown) << c.path;
}

}  // namespace
}  // namespace vgr_app
