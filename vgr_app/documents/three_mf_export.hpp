#pragma once
// 3MF output of triangle meshes for printing: one named mesh object per
// solid part (or one open surface object), lengths in millimetres, written
// through a temporary sibling (".3mf.part") that replaces the target only
// when lib3mf has finished the package. The reader serves the checks of
// written files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {

// 3MF object types the program writes: closed solids and open surfaces.
enum class ThreeMfObjectType { model, surface };

struct ThreeMfObject {
  std::string name;
  vgr_v2::TriangleMesh mesh;
  ThreeMfObjectType type = ThreeMfObjectType::model;
};

struct ThreeMfExport {
  std::int64_t object_count = 0;
  std::int64_t triangle_count = 0;
  std::uint64_t byte_count = 0;
};

// Writes the objects (each also a build item, in order) to `target`.
// Throws std::invalid_argument for no object, an empty mesh or more vertices
// or triangles than 3MF indices reach, std::runtime_error for a failure of
// lib3mf or the file system; the target is then untouched and no temporary
// file remains.
ThreeMfExport write_3mf(const std::filesystem::path& target, const std::vector<ThreeMfObject>& objects);

// An object as read back.
struct ThreeMfReadObject {
  std::string name;
  ThreeMfObjectType type = ThreeMfObjectType::model;
  vgr_v2::TriangleMesh mesh;
  // lib3mf's own verdict: every edge shared by exactly two consistently
  // oriented triangles.
  bool manifold_and_oriented = false;
};

struct ThreeMfModel {
  bool millimetres = false;
  std::vector<ThreeMfReadObject> objects;  // mesh objects in file order
  std::int64_t build_item_count = 0;
};

// Reads a 3MF file; a file lib3mf cannot read throws std::runtime_error.
ThreeMfModel read_3mf(const std::filesystem::path& path);

}  // namespace vgr_app
