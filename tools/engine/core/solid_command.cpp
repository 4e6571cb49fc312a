#include "tools/engine/core/solid_command.hpp"

#include <algorithm>
#include <optional>
#include <sstream>

#include "tools/engine/commands.hpp"
#include "tools/engine/core/structure_arguments.hpp"
#include "tools/engine/json_output.hpp"
#include "vgr_app/solids/thickness_job.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/stl_writer.hpp"

namespace vgr_tools {
namespace {

using vgr_v2::format_count;
using vgr_v2::format_general;
using vgr_v2::Record;

// The panel's largest per-axis cell count.
constexpr int MAX_TRANSLATION_COUNT = 100;

struct SolidOptions {
  vgr_app::ThicknessSettings settings;
  bool have_thickness = false;
  vgr_app::TranslationState translation;
  std::optional<std::string> stl;
};

std::string joined_methods() {
  std::string text;
  for (const auto key : vgr_app::available_solid_methods()) text += (text.empty() ? "" : ", ") + std::string(key);
  return text;
}

SolidOptions parse_options(StructureArguments& arguments) {
  SolidOptions options;
  arguments.read([&](const std::string& option) {
    if (option == "--thickness") {
      options.settings.thickness_mm = arguments.parse_number(option, arguments.value(option));
      options.have_thickness = true;
    } else if (option == "--method") {
      options.settings.method = arguments.value(option);
    } else if (option == "--inversion") {
      options.settings.inversion = true;
    } else if (option == "--translation") {
      options.translation.counts = arguments.parse_counts(option, arguments.value(option), MAX_TRANSLATION_COUNT);
    } else if (option == "--offset") {
      options.translation.offset = arguments.parse_triple(option, arguments.value(option));
    } else if (option == "--stl") {
      options.stl = arguments.value(option);
    } else {
      return false;
    }
    return true;
  });
  if (!options.have_thickness) arguments.fail("--thickness is required");
  const auto methods = vgr_app::available_solid_methods();
  if (std::find(methods.begin(), methods.end(), options.settings.method) == methods.end()) {
    arguments.fail("--method '" + options.settings.method + "' is not available (available: " + joined_methods() +
                   ")");
  }
  if (options.settings.inversion && !vgr_app::solid_method_supports_inversion(options.settings.method)) {
    arguments.fail("--inversion is not available with --method " + options.settings.method);
  }
  return options;
}

std::string volume_text(double mm3) { return format_general(mm3, 9) + " mm³"; }

// The record in the words of the thickness panel's result card.
std::string summary(const std::string& name, double smoothing_seconds, const Record& info) {
  const auto* method = vgr_app::find_solid_method(info["method_key"].get<std::string>());
  const bool inversion = info["inversion"].get<bool>();
  std::ostringstream text;
  text << name << " — " << (method ? method->label : info["method_key"].get<std::string>()) << '\n';
  text << "Material region: " << (inversion ? "Unit cell minus thickened surface" : "Thickened surface") << '\n';
  text << "Thickness: " << format_general(info["thickness_mm"].get<double>(), 6) << " mm\n";
  const std::string boundary = format_count(info["boundary_edge_count"].get<std::int64_t>()) + " boundary edges closed";
  if (inversion) {
    text << "Construction: Exact " << info["boolean_engine"].get<std::string>()
         << " Boolean; translated unit-cell volume minus the direct periodic offset; " << boundary
         << "; volume closure error " << format_general(info["volume_error_percent"].get<double>(), 6) << "%\n";
  } else {
    text << "Construction: Direct periodic offset; " << boundary << '\n';
  }
  text << "Display mesh: " << format_count(info["vertex_count"].get<std::int64_t>()) << " vertices / "
       << format_count(info["triangle_count"].get<std::int64_t>()) << " triangles\n";
  text << "Volume: " << volume_text(info["volume_mm3"].get<double>()) << '\n';
  const auto components = info["component_count"].get<std::int64_t>();
  text << "Validation: watertight; manifold; consistent winding; " << components << " solid component"
       << (components == 1 ? "" : "s") << '\n';
  if (inversion) {
    for (const auto& part : info["components"]) {
      text << "Part " << part["index"].get<std::int64_t>() + 1 << " · " << volume_text(part["volume_mm3"].get<double>())
           << " · " << format_general(part["area_mm2"].get<double>(), 9) << " mm² · "
           << format_count(part["triangle_count"].get<std::int64_t>()) << " triangles\n";
    }
  }
  text << "Mid-surface: " << format_count(info["mid_surface_vertices"].get<std::int64_t>()) << " vertices / "
       << format_count(info["mid_surface_triangles"].get<std::int64_t>()) << " triangles\n";
  text << "Smoothing time: " << vgr_v2::format_fixed(smoothing_seconds, 3) << " s\n";
  text << "Calculation time: " << vgr_v2::format_fixed(info["elapsed_seconds"].get<double>(), 3) << " s";
  return text.str();
}

}  // namespace

int run_solid(const std::vector<std::string>& arguments, std::ostream& out) {
  StructureArguments structure_arguments("solid", arguments);
  const SolidOptions options = parse_options(structure_arguments);
  const std::string& file = *structure_arguments.file;

  SmoothedStructure structure;
  vgr_app::SolidResult result;
  try {
    structure = read_smoothed_structure(structure_arguments);
    result = vgr_app::generate_thickness_solid(*structure.surface->s_mesh, structure.surface->ocs,
                                               options.translation, options.settings);
  } catch (const std::exception& error) {
    return report_failure(structure_arguments, file, error, out);
  }
  if (options.stl) {
    try {
      vgr_v2::write_binary_stl(result.mesh, *options.stl);
    } catch (const std::exception& error) {
      return report_failure(structure_arguments, *options.stl, error, out);
    }
  }
  if (structure_arguments.json) {
    Record record;
    record["name"] = structure.surface->name;
    record["smoothing_seconds"] = structure.smoothing_seconds;
    record["info"] = result.info;
    out << json_line(record) << '\n';
  } else {
    out << summary(structure.surface->name, structure.smoothing_seconds, result.info) << '\n';
  }
  return 0;
}

}  // namespace vgr_tools
