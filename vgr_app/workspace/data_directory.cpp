#include "vgr_app/workspace/data_directory.hpp"

#include <system_error>

#include "vgr_app/install_layout.hpp"

namespace vgr_app {

std::filesystem::path executable_directory() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path data_path(const std::filesystem::path& relative) {
  const auto path = executable_directory() / VGR_DATA_DIRECTORY_FROM_EXECUTABLE / relative;
  // Links resolved where they exist (the build tree links to the source tree).
  std::error_code error;
  const auto resolved = std::filesystem::weakly_canonical(path, error);
  return error ? path.lexically_normal() : resolved;
}

}  // namespace vgr_app
