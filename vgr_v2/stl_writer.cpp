/*
 * Serialises a triangle mesh into one in-memory string laid out as binary STL, then hands it to
 * the atomic file writer in a single write. Numbers go out byte by byte through put_u32, lowest
 * byte first, so the byte order does not depend on the host.
 */
#include "vgr_v2/stl_writer.hpp"

#include "vgr_v2/atomic_file.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace vgr_v2 {
namespace {

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

// Narrows to the 32-bit float that STL stores; memcpy reads its bits without breaking the aliasing
// rules.
void put_float(std::string& out, double value) {
  const float f = static_cast<float>(value);
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  put_u32(out, bits);
}

}  // namespace

void write_binary_stl(const TriangleMesh& mesh, const std::filesystem::path& path) {
  // The count field has 32 bits, so a larger count would wrap.
  if (mesh.face_count() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::runtime_error("Too many triangles for binary STL: " + path.string());
  }
  const Points normals = face_normals(mesh);
  std::string data;
  // 80 header bytes and a 4-byte count, then 50 bytes per face: 12 floats and a 2-byte attribute.
  // Two faces take 184.
  data.reserve(84 + 50 * static_cast<std::size_t>(mesh.face_count()));
  std::array<char, 80> header{};
  const std::string title = "Vugra 3D binary STL";
  std::memcpy(header.data(), title.data(), title.size());
  data.append(header.data(), header.size());
  put_u32(data, static_cast<std::uint32_t>(mesh.face_count()));
  for (Eigen::Index f = 0; f < mesh.face_count(); ++f) {
    for (int c = 0; c < 3; ++c) put_float(data, normals(f, c));
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 3; ++c) put_float(data, mesh.vertices(mesh.faces(f, k), c));
    }
    data.push_back('\0');
    data.push_back('\0');
  }

  write_file_atomically(path, ".stl.part", [&](std::ostream& out) {
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  });
}

}  // namespace vgr_v2
