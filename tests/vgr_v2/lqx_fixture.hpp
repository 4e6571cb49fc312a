#pragma once
// Small LQX texts written to temporary files for the engine tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vgr_v2::testing {

// A per-test directory under the system temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info ? info->test_suite_name() : "suite") + "_" + (info ? info->name() : "test");
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / ("vgr_v2_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes `bytes` unchanged to `name` in the directory; returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    return file.string();
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// A valid one-surface file: a square ring on the plane z = 0.5 of a cubic
// cell, which closes on itself across the cell boundary.
inline std::string square_plane_lqx(const std::string& header = "3D surface plane: 1 ring") {
  return header + "\n10 10 10\n90 90 90\nRING 4 square\n0 0 0.5\n1 0 0.5\n1 1 0.5\n0 1 0.5\n";
}

}  // namespace vgr_v2::testing
