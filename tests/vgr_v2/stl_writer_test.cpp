/*
 * Checks the binary STL writer by writing a two-triangle mesh over an existing file in a temporary
 * directory and reading the bytes back at their fixed offsets.
 */
#include "vgr_v2/stl_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vgr_v2 {
namespace {

TEST(BinaryStl, WritesHeaderCountNormalsAndCornersAndReplacesTheTarget) {
  const auto dir = std::filesystem::temp_directory_path() / ("vgr_stl_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "out.stl";
  { std::ofstream(path) << "old"; }
  Points v(4, 3);
  v << 0, 0, 0, 2, 0, 0, 0, 2, 0, 1, 1, 1;
  Indices f(2, 3);
  f << 0, 1, 2, 0, 0, 3;  // the second face is degenerate
  write_binary_stl(TriangleMesh(v, f), path);
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), {});
  // An 80-byte header and a 4-byte count make 84 bytes; two 50-byte facets bring the file to 184.
  ASSERT_EQ(data.size(), 84u + 2 * 50u);
  std::uint32_t count;
  std::memcpy(&count, data.data() + 80, 4);
  EXPECT_EQ(count, 2u);
  float first[12], second[3];
  std::memcpy(first, data.data() + 84, sizeof first);
  // The second record starts at 84 + 50 = 134; its normal is zero because corners 0, 0, 3 span no
  // area.
  std::memcpy(second, data.data() + 134, sizeof second);
  const float expected[12] = {0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(first[i], expected[i]) << i;
  for (float n : second) EXPECT_EQ(n, 0.0f);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.stl.tmp"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vgr_v2
