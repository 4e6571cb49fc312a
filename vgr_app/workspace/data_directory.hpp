#pragma once
// The program's data directory (the install hint script, the samples), found
// relative to the running executable: share/vugra3d beside its bin directory.
// The build tree has the same layout, so the program never refers to the
// source tree it was built from.
#include <filesystem>

namespace vgr_app {

// The directory that holds the running executable.
std::filesystem::path executable_directory();

// `relative` inside the data directory, whether it exists or not.
std::filesystem::path data_path(const std::filesystem::path& relative);

}  // namespace vgr_app
