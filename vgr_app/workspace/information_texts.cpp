/*
 * Turns the surface, its meshes and the curvature results into the display strings of the Info
 * page, and defines the cards that show them. The two halves meet only through the keys: a key in
 * information_cards() needs a matching entry in information_texts(). Lengths and areas are
 * computed in millimetres and converted when formatted.
 */
#include "vgr_app/workspace/information_texts.hpp"

#include <cmath>
#include <stdexcept>

#include "vgr_app/cell/parameters.hpp"
#include "vgr_app/solids/print_metrics.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_app {
namespace {

std::string topology_value(const vgr_v2::Record& info, const char* key) {
  // A missing record, a missing key and a value that is not a number all give the same text, so
  // incomplete topology data never throws here.
  if (!info.is_object()) return "Unavailable";
  const auto it = info.find(key);
  if (it == info.end() || !it->is_number()) return "Unavailable";
  if (it->is_number_integer()) return vgr_v2::format_count(it->get<std::int64_t>());
  const double value = it->get<double>();
  // Infinity and NaN have no integer form, so they are sorted out before rounding. A finite value
  // stored as 3.0 shows as the count 3.
  if (!std::isfinite(value)) return "Unavailable";
  return vgr_v2::format_count(vgr_v2::round_half_even_int(value));
}

std::string mesh_counts(const vgr_v2::TriangleMesh& mesh) {
  return vgr_v2::format_count(mesh.vertex_count()) + " vertices / " + vgr_v2::format_count(mesh.face_count()) +
         " triangles";
}

}  // namespace

const std::vector<InformationCardFields>& information_cards() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<InformationCardFields> cards{
      {"File Information", {{"file", "File"}, {"surface", "Surface"}}},
      {"Geometry",
       {{"surface_area", "Surface area"},
        {"source", "Centered source"},
        {"surface_count", "Surface blocks"},
        {"smoothed", "Smoothed mesh"},
        {"specific_surface", "Specific surface"}}},
      {"Topology", {{"genus", "Genus per unit cell"}, {"euler_characteristic", "Euler characteristic"}}},
      {"Curvature",
       {{"absolute_mean_curvature", "Absolute mean curvature"}, {"rms_curvature", "RMS mean curvature"}}},
  };
  return cards;
}

std::string format_curvature(std::optional<double> curvature_per_mm, const std::string& unit_key) {
  // A missing value means not computed yet, which is different from a curvature of zero; zero is
  // formatted as a number.
  if (!curvature_per_mm) return "available after smoothing";
  return vgr_v2::format_general(curvature_for_display(*curvature_per_mm, unit_key), 6) + " " + unit_symbol(unit_key) +
         "\u207B\u00B9";
}

std::vector<std::pair<std::string, std::string>> information_texts(const InformationInput& input) {
  // Checked before the first dereference; the smoothed mesh and the cell matrix may be missing and
  // have their own texts.
  if (!input.surface || !input.source_mesh) throw std::invalid_argument("information texts need a surface and a mesh");
  const vgr_v2::TPS& surface = *input.surface;
  // Areas divide by the factor squared: with 10 mm per unit, 250 mm² becomes 250 / 100 = 2.5.
  const double factor = millimetres_per_unit(input.display_unit);
  // The area comes from the smoothed mesh as soon as there is one, so the shown area and the
  // specific surface can change after smoothing.
  const vgr_v2::TriangleMesh& area_mesh = input.smoothed_mesh ? *input.smoothed_mesh : *input.source_mesh;
  const double area_mm2 = vgr_v2::surface_area(area_mesh);
  std::vector<std::pair<std::string, std::string>> texts{
      {"file", input.file_name},
      {"surface", surface.name},
      {"surface_area", vgr_v2::format_general(area_mm2 / (factor * factor), 9) + " " +
                           unit_symbol(input.display_unit) + "\u00B2"},
      {"source", mesh_counts(*input.source_mesh)},
      {"surface_count", std::to_string(input.surface_count)},
      {"smoothed", input.smoothed_mesh ? mesh_counts(*input.smoothed_mesh) : std::string("in progress\u2026")},
      {"genus", topology_value(surface.topology_info, "genus")},
      {"euler_characteristic", topology_value(surface.topology_info, "euler_characteristic")},
      {"absolute_mean_curvature", format_curvature(input.absolute_mean_curvature, input.display_unit)},
      {"rms_curvature", format_curvature(input.rms_curvature, input.display_unit)},
  };
  // Added last so the documented fields keep their places.
  texts.emplace_back("specific_surface",
                     input.cell_matrix ? format_specific_surface(area_mm2, *input.cell_matrix, input.display_unit)
                                       : std::string("\u2014"));
  return texts;
}

}  // namespace vgr_app
