#pragma once
// Binary STL output.
#include <filesystem>

#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_v2 {

// Writes the mesh as binary STL (little-endian, unit face normals, zero for
// degenerate faces) through a TemporarySibling (".stl.part") that replaces `path`
// only once it is complete; failures throw std::runtime_error.
void write_binary_stl(const TriangleMesh& mesh, const std::filesystem::path& path);

}  // namespace vgr_v2
