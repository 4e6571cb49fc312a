/*
 * Parses and checks the arguments, smooths the chosen structure, builds its solid, then exports
 * and prints the result. Contradictory options are refused before the input file is read. The
 * solid comes either from a search for the thickness that fills a wanted fraction or from direct
 * generation at a given thickness; both paths leave a mesh and an info record in the same result,
 * which feeds all later stages. Exports run in the order STL, STEP, 3MF before the report is
 * printed, so a failing one ends the command without a summary, while files already exported stay
 * in place.
 */
#include "tools/engine/core/solid_command.hpp"

#include <algorithm>
#include <optional>
#include <sstream>

#include "tools/engine/commands.hpp"
#include "tools/engine/core/structure_arguments.hpp"
#include "tools/engine/json_output.hpp"
#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cad/nurbs/occt_messages.hpp"
#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_app/cad/nurbs/step_writers.hpp"
#include "vgr_app/cad/solid_export.hpp"
#include "vgr_app/cad/step_io.hpp"
#include "vgr_app/documents/three_mf_export.hpp"
#include "vgr_app/documents/three_mf_export_worker.hpp"
#include "vgr_app/solids/mesh_solidification.hpp"
#include "vgr_app/solids/print_metrics.hpp"
#include "vgr_app/solids/thickness_job.hpp"
#include "vgr_app/solids/volume_fraction_search.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/stl_writer.hpp"

namespace vgr_tools {
namespace {

using vgr_v2::format_count;
using vgr_v2::format_general;
using vgr_v2::Record;

// The panel's largest per-axis cell count.
constexpr int MAX_TRANSLATION_COUNT = 100;

// Starts the usage errors thrown here and is handed to the shared parsers for theirs.
constexpr const char* COMMAND = "solid";

// The short name of the NURBS Surface + Solid method on the command line.
constexpr std::string_view NURBS_METHOD_OPTION = "nurbs";

// The optional members act as switches: an empty one means that the option was not given. When
// volume_fraction is set, settings.thickness_mm was never filled from the command line and must
// not be taken as the user's choice.
struct SolidOptions {
  StructureOptions structure;
  vgr_app::ThicknessSettings settings;
  vgr_app::TranslationState translation;
  std::optional<std::string> stl;
  std::optional<std::string> step;
  // Searched instead of given: the thickness whose solid fills this fraction.
  std::optional<double> volume_fraction;
  std::optional<std::string> three_mf;
};

// Lists the methods for the usage error, with the long NURBS key replaced by the short word that
// parse_options accepts. The separator is chosen while the text still lacks the new key, so the
// first entry gets none.
std::string joined_methods() {
  std::string text;
  for (const auto key : vgr_app::available_solid_methods()) {
    text += (text.empty() ? "" : ", ") + std::string(key == vgr_app::NURBS_SURFACE_SOLID ? NURBS_METHOD_OPTION : key);
  }
  return text;
}

// Fills the settings first and checks them against each other afterwards, because the checks need
// the final method. Without --method the default of ThicknessSettings stays and passes through the
// same checks as a method given by the user.
SolidOptions parse_options(const std::vector<std::string>& arguments) {
  SolidOptions options;
  // The first list names options that take a value, the second those that do not. A new option
  // must be named here as well as looked up below.
  options.structure = parse_structure_options(
      COMMAND, arguments,
      {"--thickness", "--volume-fraction", "--method", "--translation", "--offset", "--stl", "--step", "--3mf"},
      {"--inversion"});
  const auto& values = options.structure.values;
  // Gives null for an option that was not given. The pointer refers into the map itself and stays
  // valid because nothing below changes the map.
  const auto value = [&](const char* option) -> const std::string* {
    const auto found = values.find(option);
    return found == values.end() ? nullptr : &found->second;
  };
  // Exactly one of --volume-fraction and --thickness must be given: both together are refused
  // here, neither in the other branch.
  if (value("--volume-fraction")) {
    if (value("--thickness")) {
      throw UsageError{std::string(COMMAND) + ": --thickness and --volume-fraction exclude each other"};
    }
    options.volume_fraction = parse_number(COMMAND, "--volume-fraction", *value("--volume-fraction"));
  } else {
    if (!value("--thickness")) throw UsageError{std::string(COMMAND) + ": --thickness is required"};
    options.settings.thickness_mm = parse_number(COMMAND, "--thickness", *value("--thickness"));
  }
  if (value("--method")) {
    // Only the short NURBS word is translated. Any other text passes unchanged to the availability
    // check below, so a full method key works as well.
    options.settings.method = *value("--method") == NURBS_METHOD_OPTION ? std::string(vgr_app::NURBS_SURFACE_SOLID)
                                                                        : *value("--method");
  }
  options.settings.inversion = options.structure.flags.count("--inversion") > 0;
  // Without these options the counts and the offset keep the defaults of TranslationState. Each
  // count must be an integer from 1 to 100, while the offset takes any three finite numbers.
  if (value("--translation")) {
    options.translation.counts = parse_counts(COMMAND, "--translation", *value("--translation"), MAX_TRANSLATION_COUNT);
  }
  if (value("--offset")) options.translation.offset = parse_triple(COMMAND, "--offset", *value("--offset"));
  if (value("--stl")) options.stl = *value("--stl");
  if (value("--step")) options.step = *value("--step");
  if (value("--3mf")) options.three_mf = *value("--3mf");

  // This check precedes the others, so they deal only with a method that is on the list.
  const auto methods = vgr_app::available_solid_methods();
  if (std::find(methods.begin(), methods.end(), options.settings.method) == methods.end()) {
    throw UsageError{std::string(COMMAND) + ": --method '" + options.settings.method +
                     "' is not available (available: " + joined_methods() + ")"};
  }
  if (options.settings.inversion && !vgr_app::solid_method_supports_inversion(options.settings.method)) {
    throw UsageError{std::string(COMMAND) + ": --inversion is not available with --method " + options.settings.method};
  }
  // The search in run_solid is not passed a method, so another choice would be ignored without
  // notice if it were let through here.
  if (options.volume_fraction && options.settings.method != vgr_app::MESH_SOLIDIFICATION) {
    throw UsageError{std::string(COMMAND) + ": --volume-fraction searches the Mesh Solidification thickness; it "
                     "needs --method mesh"};
  }
  // Only the mesh method is refused. Every other method goes on to run_solid, which picks the STEP
  // writer by whether the result carries a CAD model.
  if (options.step && options.settings.method == vgr_app::MESH_SOLIDIFICATION) {
    throw UsageError{std::string(COMMAND) + ": --step needs --method faceted or nurbs; the " +
                     options.settings.method + " method's solid exports as Binary STL (--stl)"};
  }
  if (options.three_mf && options.settings.method != vgr_app::MESH_SOLIDIFICATION) {
    throw UsageError{std::string(COMMAND) + ": --3mf needs --method mesh"};
  }
  return options;
}

std::string volume_text(double mm3) { return format_general(mm3, 9) + " mm³"; }

// A key that is absent or holds no number reads as 0, so the construction text can still be
// written from a record that lacks some counts. Callers cannot tell such a key from a true zero.
std::int64_t count_or_zero(const Record& info, const char* key) {
  return info.contains(key) && info[key].is_number() ? info[key].get<std::int64_t>() : 0;
}

// The thickness panel's construction text of a NURBS solid or inversion.
std::string nurbs_construction(const Record& info) {
  // An absent key counts as no inversion.
  const bool inversion = info.contains("inversion") && info["inversion"].get<bool>();
  std::string text = "Reusable midsurface: " + format_count(count_or_zero(info, "surface_patch_count")) +
                     " B-Spline patches; then ";
  if (inversion) {
    text += "Exact OpenCascade Boolean; translated unit-cell Solid minus NURBS Surface + Solid; " +
            format_count(count_or_zero(info, "b_spline_face_count")) + " B-Spline + " +
            format_count(count_or_zero(info, "exact_offset_face_count")) + " offset + " +
            format_count(count_or_zero(info, "planar_face_count")) + " planar CAD faces; preview " +
            format_count(count_or_zero(info, "triangle_count")) + " triangles";
    const double cell = info.contains("cell_volume_mm3") ? info["cell_volume_mm3"].get<double>() : 0.0;
    // Without a cell volume the balance is left out, which also avoids a division by zero. An
    // error of 0.5 mm³ in a cell of 1000 mm³ gives 100 * 0.5 / 1000, printed as 0.05%.
    if (cell != 0.0) {
      const double error =
          info.contains("volume_balance_error_mm3") ? info["volume_balance_error_mm3"].get<double>() : 0.0;
      text += "; volume balance error " + format_general(100.0 * error / cell, 3) + "%";
    }
  } else {
    text += "Direct symmetric CAD offset; " + format_count(count_or_zero(info, "outer_patch_count")) + " outer + " +
            format_count(count_or_zero(info, "inner_patch_count")) + " inner + " +
            format_count(count_or_zero(info, "boundary_patch_count")) +
            " boundary CAD faces; whole-loop smoothed boundary lofts; preview " +
            format_count(count_or_zero(info, "triangle_count")) + " triangles";
  }
  // Zero corners, or a record without the count, add nothing to the text.
  if (const auto corners = count_or_zero(info, "cell_boundary_corner_count"); corners != 0) {
    text += "; " + format_count(corners) + " sharp unit-cell boundary corners preserved";
  }
  return text;
}

// The record in the words of the thickness panel's result card.
std::string summary(const std::string& name, double smoothing_seconds, const Record& info) {
  // Null when the key has no entry; the heading then shows the key itself instead of a label.
  const auto* method = vgr_app::find_solid_method(info["method_key"].get<std::string>());
  const bool inversion = info.contains("inversion") && info["inversion"].get<bool>();
  const bool faceted = info["method_key"] == vgr_app::FACETED_SOLID;
  const bool nurbs = info["method_key"] == vgr_app::NURBS_SURFACE_SOLID;
  std::ostringstream text;
  text << name << " — " << (method ? method->label : info["method_key"].get<std::string>()) << '\n';
  text << "Material region: " << (inversion ? "Unit cell minus thickened surface" : "Thickened surface") << '\n';
  text << "Thickness: " << format_general(info["thickness_mm"].get<double>(), 6) << " mm\n";
  // The method is tested before the inversion. An inverted NURBS solid must get its text from
  // nurbs_construction and not from the inversion branch below, which reads other keys, such as
  // boolean_engine and volume_error_percent.
  if (nurbs) {
    text << "Construction: " << nurbs_construction(info) << '\n';
  } else if (faceted) {
    const auto& dimensions = info["grid_dimensions"];
    text << "Construction: Automatic grid " << dimensions[0].get<std::int64_t>() << " × "
         << dimensions[1].get<std::int64_t>() << " × " << dimensions[2].get<std::int64_t>() << "; spacing "
         << format_general(info["grid_spacing_mm"].get<double>(), 6) << " mm\n";
  } else if (inversion) {
    const std::string boundary =
        format_count(info["boundary_edge_count"].get<std::int64_t>()) + " boundary edges closed";
    text << "Construction: Exact " << info["boolean_engine"].get<std::string>()
         << " Boolean; translated unit-cell volume minus the direct periodic offset; " << boundary
         << "; volume closure error " << format_general(info["volume_error_percent"].get<double>(), 6) << "%\n";
  } else {
    text << "Construction: Direct periodic offset; "
         << format_count(info["boundary_edge_count"].get<std::int64_t>()) << " boundary edges closed\n";
  }
  text << "Display mesh: " << format_count(info["vertex_count"].get<std::int64_t>()) << " vertices / "
       << format_count(info["triangle_count"].get<std::int64_t>()) << " triangles\n";
  text << "Volume: " << volume_text(info["volume_mm3"].get<double>()) << '\n';
  text << "Volume fraction: " << vgr_app::format_volume_fraction(info) << '\n';
  const auto components = info["component_count"].get<std::int64_t>();
  // Only the component count is read from the record here; the words before it depend on the
  // method alone.
  text << "Validation: " << (nurbs ? "valid curved CAD B-Rep; closed shells; " : "watertight; manifold; consistent winding; ")
       << components << " solid component" << (components == 1 ? "" : "s") << '\n';
  if (inversion) {
    // Part indexes count from 0 in the record and from 1 in the text, so index 0 prints as "Part
    // 1". A part with a CAD face count is described by its faces, any other by its triangles.
    for (const auto& part : info["components"]) {
      text << "Part " << part["index"].get<std::int64_t>() + 1 << " · " << volume_text(part["volume_mm3"].get<double>())
           << " · " << format_general(part["area_mm2"].get<double>(), 9) << " mm² · "
           << (part.contains("cad_face_count")
                   ? format_count(part["cad_face_count"].get<std::int64_t>()) + " CAD faces"
                   : format_count(part["triangle_count"].get<std::int64_t>()) + " triangles")
           << '\n';
    }
  }
  text << "Mid-surface: " << format_count(info["mid_surface_vertices"].get<std::int64_t>()) << " vertices / "
       << format_count(info["mid_surface_triangles"].get<std::int64_t>()) << " triangles\n";
  text << "Smoothing time: " << vgr_v2::format_fixed(smoothing_seconds, 3) << " s\n";
  // The last line has no line feed; run_solid adds it.
  text << "Calculation time: " << vgr_v2::format_fixed(info["elapsed_seconds"].get<double>(), 3) << " s";
  return text.str();
}

}  // namespace

// Works in stages, each with its own catch, so that a failure names the file it concerns: the
// input for reading and generation, the target for an export. The first failure ends the command
// with status 1.
int run_solid(const std::vector<std::string>& arguments, std::ostream& out) {
  // Stands outside the try blocks, so a UsageError reaches the caller instead of being reported as
  // a failed run.
  const SolidOptions options = parse_options(arguments);
  // Declared outside the try block because the surface's name and the smoothing time are still
  // needed for the output at the end.
  std::optional<SmoothedStructure> structure;
  vgr_app::SolidResult result;
  Record search;
  try {
    structure = read_smoothed_structure(options.structure, COMMAND, out);
    // The reading failure has already been printed by read_smoothed_structure, so reporting it
    // again would give a second error record.
    if (!structure) return 1;
    if (options.volume_fraction) {
      // The search returns the solid together with its own record, so no further generation at the
      // found thickness is needed.
      auto found = vgr_app::find_thickness_for_volume_fraction(*structure->surface->s_mesh, structure->surface->ocs,
                                                               options.translation, *options.volume_fraction,
                                                               options.settings.inversion);
      result = std::move(found.solid);
      search = std::move(found.info);
    } else {
      // The NURBS source keeps a bare pointer into rings, so rings must stay alive and unchanged
      // until generate_thickness_solid returns. For the other methods the source is passed on as
      // constructed.
      std::optional<vgr_app::PeriodicPatchSource> rings;
      vgr_app::NurbsSolidSource nurbs;
      if (options.settings.method == vgr_app::NURBS_SURFACE_SOLID) {
        // Comes before the OpenCascade work, whose messages could otherwise mix with the command's
        // own output.
        vgr_app::_silence_occt_messages();
        rings = vgr_app::periodic_patch_source(*structure->surface);
        // When no ring source can be had, the pointer is left alone and the generation still runs.
        if (rings) nurbs.periodic_source = &*rings;
      }
      result = vgr_app::generate_thickness_solid(*structure->surface->s_mesh, structure->surface->ocs,
                                                 options.translation, options.settings, nurbs);
    }
  } catch (const std::exception& error) {
    return report_failure(options.structure, options.structure.file, error, out);
  }
  if (options.stl) {
    try {
      // Takes the result's mesh whatever the method, which is why parse_options sets no condition
      // on --stl.
      vgr_v2::write_binary_stl(result.mesh, *options.stl);
    } catch (const std::exception& error) {
      return report_failure(options.structure, *options.stl, error, out);
    }
  }
  Record step;
  if (options.step) {
    // The target is replaced only after the written file was read back and
    // verified; on failure nothing is left behind and an old file stays.
    try {
      // The presence of a CAD model decides, not the method key. The text output below repeats
      // this test, because the two writers fill the step record with different keys.
      if (result.cad_model) {
        step = vgr_app::export_nurbs_step(*result.cad_model, *options.step);  // written atomically and verified
      } else {
        // The callback must write to the path it is handed and not to the user's target, or the
        // protection of an existing file is lost. The record is kept through the captured
        // reference.
        vgr_app::write_step_file_atomically(*options.step, [&](const std::filesystem::path& path) {
          step = vgr_app::export_solid_step(result.mesh, path);
        });
      }
    } catch (const std::exception& error) {
      return report_failure(options.structure, *options.step, error, out);
    }
  }
  Record three_mf;
  if (options.three_mf) {
    // An inversion is written one object per part, in the record's order.
    try {
      // Stays empty without an inversion; the 3MF objects then have only the whole mesh to come
      // from.
      std::vector<vgr_app::MeshPtr> parts;
      if (options.settings.inversion) {
        for (auto& part : vgr_app::split_solid_components(result.mesh)) {
          parts.push_back(std::make_shared<const vgr_v2::TriangleMesh>(std::move(part)));
        }
      }
      const vgr_app::ThreeMfExport written =
          vgr_app::write_3mf(*options.three_mf, vgr_app::solid_3mf_objects(result.mesh, parts));
      three_mf = {{"object_count", written.object_count},
                  {"triangle_count", written.triangle_count},
                  {"byte_count", written.byte_count}};
    } catch (const std::exception& error) {
      return report_failure(options.structure, *options.three_mf, error, out);
    }
  }
  // The step, volume_fraction_search and 3mf keys appear only when their option was given, and
  // nurbs_recovery only when the result carries one, so a reader of the JSON must test for them.
  if (options.structure.json) {
    Record record;
    record["name"] = structure->surface->name;
    record["smoothing_seconds"] = structure->smoothing_seconds;
    record["info"] = result.info;
    if (options.step) record["step"] = step;
    if (result.nurbs_recovery) {
      // Every step of the sewing ladder, also the raised tolerance the info
      // record does not name.
      record["nurbs_recovery"] = {
          {"raised_tolerance_shell_count", result.nurbs_recovery->raised_tolerance_shells},
          {"maker_volume_shell_count", result.nurbs_recovery->volume_maker_shells},
          {"ruled_boundary_shell_count", result.nurbs_recovery->ruled_wall_shells}};
    }
    if (options.volume_fraction) record["volume_fraction_search"] = search;
    if (options.three_mf) record["3mf"] = three_mf;
    out << json_line(record) << '\n';
  } else {
    out << summary(structure->surface->name, structure->smoothing_seconds, result.info) << '\n';
    if (options.volume_fraction) {
      // Turns a fraction into a percentage with three significant digits: 0.25 prints as 25%,
      // 0.12345 as 12.3%.
      const auto percent = [](const Record& fraction) {
        return format_general(100.0 * fraction.get<double>(), 3) + "%";
      };
      out << "Volume fraction search: target " << percent(search["target_volume_fraction"]) << " within "
          << percent(search["tolerance"]) << "; thickness " << format_general(search["thickness_mm"].get<double>(), 6)
          << " mm, safe up to " << format_general(search["maximum_safe_mm"].get<double>(), 6) << " mm; "
          << search["evaluation_count"].get<std::int64_t>() << " solidifications\n";
    }
    // Must match the choice of writer above: the face counts read here belong to the NURBS export,
    // while source_triangles and step_triangles in the other branch belong to the faceted one.
    if (options.step && result.cad_model) {
      // The solid export worker's description of a NURBS STEP file.
      const auto solids = step["solid_count"].get<std::int64_t>();
      out << "STEP: valid NURBS B-Rep; " << solids << " solid" << (solids == 1 ? "" : "s") << "; "
          << format_count(step["b_spline_face_count"].get<std::int64_t>()) << " B-Spline + "
          << format_count(step["exact_offset_face_count"].get<std::int64_t>()) << " offset + "
          << format_count(step["planar_face_count"].get<std::int64_t>()) << " planar faces\n";
    } else if (options.step) {
      // The solid export worker's description of a faceted STEP file.
      const auto solids = step["solid_count"].get<std::int64_t>();
      out << "STEP: valid Faceted B-Rep; " << solids << " solid" << (solids == 1 ? "" : "s") << "; source mesh "
          << format_count(step["source_triangles"].get<std::int64_t>()) << " triangles; "
          << format_count(step["step_triangles"].get<std::int64_t>()) << " triangles written\n";
    }
    if (options.three_mf) {
      const auto objects = three_mf["object_count"].get<std::int64_t>();
      out << "3MF: " << objects << " object" << (objects == 1 ? "" : "s") << "; "
          << format_count(three_mf["triangle_count"].get<std::int64_t>()) << " triangles; millimetres\n";
    }
  }
  return 0;
}

}  // namespace vgr_tools
