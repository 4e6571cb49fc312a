#pragma once
// The solid methods and the size limits of solid generation, defined once for
// the generators, the thickness worker, the panel and the engine tool.
#include <array>
#include <cstdint>
#include <string_view>

namespace vgr_app {

inline constexpr std::string_view MESH_SOLIDIFICATION = "mesh";
inline constexpr std::string_view FACETED_SOLID = "faceted";
inline constexpr std::string_view NURBS_SURFACE_SOLID = "nurbs_surface_solid";

struct SolidMethod {
  std::string_view key;
  std::string_view label;
  std::string_view description;
  std::string_view export_label;
};

// In the order the methods are offered.
inline constexpr std::array<SolidMethod, 3> SOLID_METHODS{{
    {MESH_SOLIDIFICATION, "Mesh Solidification",
     "Direct periodic normal offset of the smoothed mesh. This is the default and fastest method; its result exports "
     "as Binary STL.",
     "Binary STL"},
    {FACETED_SOLID, "Faceted Solid",
     "Robust distance-field solidification with automatic sampling. The validated faceted B-Rep exports as STEP.",
     "Faceted Solid STEP"},
    {NURBS_SURFACE_SOLID, "NURBS Surface + Solid",
     "Fits the smoothed midsurface as a reusable periodic NURBS Surface first, then creates symmetric CAD offsets "
     "while preserving its patch topology. No mesh reconstruction is used. The surface and the solid can both be "
     "viewed and exported as STEP.",
     "NURBS Solid STEP"},
}};

// The method of `key`, or nullptr for an unknown key.
constexpr const SolidMethod* find_solid_method(std::string_view key) {
  for (const auto& method : SOLID_METHODS) {
    if (method.key == key) return &method;
  }
  return nullptr;
}

// The largest distance-field grid of the faceted solid.
inline constexpr std::int64_t MAX_VOXELS = 12000000;
// The thickness worker refuses a surface whose triangle count times the number
// of periodic source copies exceeds this.
inline constexpr std::int64_t MAX_MID_SURFACE_TRIANGLES = 1500000;
// Grid samples across the wall of the faceted solid.
inline constexpr double SAMPLES_ACROSS_THICKNESS = 5.0;

// Refuses a thickness job whose surface of `face_count` triangles, copied
// `source_copy_count` times, could exceed MAX_MID_SURFACE_TRIANGLES: throws
// std::invalid_argument with the message naming the potential triangle count.
void check_mid_surface_size(std::int64_t face_count, std::int64_t source_copy_count);

}  // namespace vgr_app
