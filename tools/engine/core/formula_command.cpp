/*
 * Smooths one structure, fits a periodic Fourier formula to the smoothed mesh and reports the
 * result as text or as one JSON object. Options are checked before the file is read, so a usage
 * error costs no computing time. The fitted model then feeds both report builders, and the
 * optional Wolfram Language export adds its own entry to each. Printing comes last, so a failed
 * fit or export leaves an error record on the stream and no report.
 */
#include "tools/engine/core/formula_command.hpp"

#include <chrono>
#include <filesystem>
#include <optional>

#include "tools/engine/commands.hpp"
#include "tools/engine/json_output.hpp"
#include "tools/engine/structure_options.hpp"
#include "vgr_app/formula/fourier_formula.hpp"
#include "vgr_app/formula/wolfram_language.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/parser.hpp"

namespace vgr_tools {
namespace {

// The quality key of --quality (default "balanced"); only the three
// profile keys are accepted on the command line.
std::string chosen_quality(const StructureOptions& options) {
  const auto given = options.values.find("--quality");
  if (given == options.values.end()) return "balanced";
  // The profile lookup is used as the validity test: a key is accepted only when the profile
  // returned for it carries that same key. If the lookup answers with a different profile, the
  // comparison fails and the user gets a usage error instead of a fit at a quality that was not
  // asked for.
  if (vgr_app::quality_profile(given->second).key != given->second) {
    throw UsageError{"formula: --quality must be compact, balanced or detailed, got '" + given->second + "'"};
  }
  return given->second;
}

// Combines figures stored in the model with ones it computes on request, such as harmonic_count().
// The vertex count and smoothing time are passed in because they are taken from the mesh and the
// clock in run_formula.
vgr_v2::Record report_record(const vgr_app::FourierFormulaModel& model, std::int64_t vertex_count,
                             double smoothing_seconds) {
  vgr_v2::Record record;
  record["name"] = model.surface_name;
  record["source"] = model.source_name;
  record["quality"] = model.quality;
  record["maximum_order"] = model.maximum_order;
  record["harmonic_count"] = model.harmonic_count();
  record["coefficient_count"] = model.coefficient_count;
  record["sample_count"] = model.sample_count;
  record["vertex_count"] = vertex_count;
  record["offset_distance_mm"] = model.offset_distance_mm;
  record["rms_error_mm"] = model.rms_error_mm;
  record["maximum_error_mm"] = model.maximum_error_mm;
  record["relative_rms_error"] = model.relative_rms_error();
  record["relative_maximum_error"] = model.relative_maximum_error();
  record["median_normal_alignment"] = model.median_normal_alignment;
  record["quality_level"] = model.quality_level();
  record["quality_label"] = model.quality_label();
  record["smoothing_seconds"] = smoothing_seconds;
  record["elapsed_seconds"] = model.elapsed_seconds;
  // The key is present even without an export, so JSON readers can test it for null. run_formula
  // replaces it with an object once the file is written.
  record["wl"] = nullptr;
  return record;
}

// Each line ends in a newline, so the export line can simply be appended and the caller prints the
// text without adding one.
std::string report_text(const vgr_app::FourierFormulaModel& model, std::int64_t vertex_count) {
  using vgr_v2::format_count;
  using vgr_v2::format_general;
  std::string text = "Periodic Fourier formula: " + model.surface_name + " (" + model.source_name + ")\n";
  text += "Formula detail: " + std::string(vgr_app::quality_profile(model.quality).label) + "\n";
  text += "Fourier basis: " + vgr_app::formula_basis_text(model) + "\n";
  text += "Samples: " + format_count(model.sample_count) + " of " + format_count(vertex_count) +
          " vertices; offset " + format_general(model.offset_distance_mm, 6) + " mm\n";
  text += "Surface error: " + vgr_app::formula_error_text(model) + " (relative " +
          format_general(model.relative_rms_error(), 6) + "; " + format_general(model.relative_maximum_error(), 6) +
          ")\n";
  text += "Normal fit: " + vgr_app::formula_alignment_text(model) + "\n";
  text += "Verdict: " + model.quality_label() + "\n";
  text += "Fitting time: " + vgr_app::formula_time_text(model) + "\n";
  return text;
}

}  // namespace

int run_formula(const std::vector<std::string>& arguments, std::ostream& out) {
  const StructureOptions options =
      parse_structure_options("formula", arguments, {"--quality", "--wl"}, {"--include-mesh"});
  const std::string quality = chosen_quality(options);
  const auto wl_option = options.values.find("--wl");
  const std::optional<std::string> wl =
      wl_option == options.values.end() ? std::nullopt : std::optional<std::string>(wl_option->second);
  const bool include_mesh = options.flags.count("--include-mesh") > 0;
  // The mesh is only used as part of the exported file, so the flag alone is rejected before any
  // work starts.
  if (include_mesh && !wl) throw UsageError{"formula: --include-mesh needs --wl OUT"};
  std::optional<vgr_v2::Parser> parser = read_structure_file(options, out);
  if (!parser) return 1;
  vgr_v2::TPS& surface = chosen_structure(*parser, options, "formula");

  // Declared outside the try block because the reports below need it; after the block it is
  // filled, since every failure returns.
  std::optional<vgr_app::FourierFormulaModel> model;
  double smoothing_seconds = 0.0;
  try {
    const auto start = std::chrono::steady_clock::now();
    surface.smooth();
    // This covers the smoothing alone. The fit's own time comes from the model as elapsed_seconds.
    smoothing_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only the last path component is kept, so "data/gyroid.lqx" is recorded as "gyroid.lqx". It
    // is empty for a path that ends in a separator, which is why the call below has a fallback
    // name.
    const std::string source_name = std::filesystem::path(options.file).filename().string();
    // The zero origin and the bounds from -0.5 to 0.5 on each axis select one cell centred on the
    // origin.
    model = vgr_app::fit_periodic_fourier(*surface.s_mesh, surface.ocs, {quality, include_mesh},
                                          vgr_v2::Point::Zero(), vgr_v2::Point::Constant(-0.5),
                                          vgr_v2::Point::Constant(0.5), source_name.empty() ? "surface.lqx" : source_name,
                                          surface.name.empty() ? "surface" : surface.name);
  } catch (const std::exception& error) {
    // Errors are written as a JSON record even when --json was not given.
    out << json_line(error_record(options.file, error)) << '\n';
    return 1;
  }

  const std::int64_t vertex_count = surface.s_mesh->vertex_count();
  vgr_v2::Record record = report_record(*model, vertex_count, smoothing_seconds);
  std::string text = report_text(*model, vertex_count);
  if (wl) {
    try {
      // The canonical cell has no offset: the reference mesh is the smoothed
      // surface as it stands.
      const std::uintmax_t bytes = vgr_app::export_wolfram_language(
          *model, *wl, include_mesh ? &*surface.s_mesh : nullptr);
      record["wl"] = {{"path", *wl}, {"bytes", bytes}, {"reference_mesh", include_mesh}};
      text += "Wolfram Language file: " + *wl + " (" + vgr_v2::format_bytes(static_cast<double>(bytes)) + ")\n";
    } catch (const std::exception& error) {
      // The record names the output path here, not the input file, so the user can tell a failed
      // export from a failed fit.
      out << json_line(error_record(*wl, error)) << '\n';
      return 1;
    }
  }
  if (options.json) {
    out << json_line(record) << '\n';
  } else {
    out << text;
  }
  return 0;
}

}  // namespace vgr_tools
