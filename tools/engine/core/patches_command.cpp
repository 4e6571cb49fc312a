/*
 * Smooths one structure, has its patch atlas summarised and prints that summary as text or JSON.
 * One record carries everything: it starts with the name, takes in the atlas figures and finally
 * receives the elapsed time, after which either printer reads it. The text form expects the nested
 * chains, cell_boundary and edges objects, so a key renamed in the atlas summary must be renamed
 * here as well.
 */
#include "tools/engine/core/patches_command.hpp"

#include <chrono>

#include "tools/engine/json_output.hpp"
#include "tools/engine/structure_options.hpp"
#include "vgr_app/cad/nurbs/atlas_summary.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_tools {
namespace {

using vgr_v2::format_count;
using vgr_v2::Record;

// Picks the singular for exactly one, so 1 gives "1 triangle" while 0 and 2 take the plural.
std::string triangles(std::int64_t count) { return format_count(count) + (count == 1 ? " triangle" : " triangles"); }

std::string summary_text(const Record& s) {
  // Takes the value itself rather than a key, so it works at any nesting depth; the value must be
  // a number.
  const auto count = [&](const Record& value) { return format_count(value.get<std::int64_t>()); };
  const Record& chains = s["chains"];
  const Record& cell = s["cell_boundary"];
  const Record& edges = s["edges"];
  std::string text = s["name"].get<std::string>() + ": " + count(s["patch_count"]) + " patches from " +
                     count(s["rings"]) + " rings on " + triangles(s["mid_surface"]["triangles"].get<std::int64_t>()) +
                     "\n";
  text += "chains: " + count(chains["interface"]) + " interface · " + count(chains["free_border"]) +
          " free border · " + count(chains["closed"]) + " closed\n";
  text += "cell boundary: " + count(cell["cell_boundary_segment_count"]) + " segments · " +
          count(cell["cell_boundary_corner_count"]) + " corners · " + count(cell["cell_boundary_unsplit_count"]) +
          " unsplit\n";
  text += "patch size: largest " + triangles(s["largest_patch_triangles"].get<std::int64_t>()) + " · smallest " +
          triangles(s["smallest_patch_triangles"].get<std::int64_t>()) + "\n";
  text += "fitted edges: " + count(edges["fitted"]) + " (" + count(edges["curved"]) + " curved, " +
          count(edges["straight"]) + " straight) · max deviation " +
          vgr_v2::format_general(edges["max_deviation_mm"].get<double>(), 3) + " mm · fit tolerance " +
          vgr_v2::format_general(s["fit_tolerance_mm"].get<double>(), 3) + " mm\n";
  // No newline here: the caller adds one after either output form.
  text += "time: " + vgr_v2::format_fixed(s["elapsed_seconds"].get<double>(), 3) + " s";
  return text;
}

}  // namespace

int run_patches(const std::vector<std::string>& arguments, std::ostream& out) {
  const StructureOptions options = parse_structure_options("patches", arguments);
  std::optional<vgr_v2::Parser> parser = read_structure_file(options, out);
  if (!parser) return 1;
  vgr_v2::TPS& surface = chosen_structure(*parser, options, "patches");
  // Started before smoothing, so the reported time covers smoothing and atlas together but not
  // reading the file.
  const auto start = std::chrono::steady_clock::now();
  Record summary{{"name", surface.name}};
  try {
    surface.smooth_no_pce();
    // Merges the atlas keys into the record that already holds the name; a key present in both
    // would take the atlas value.
    summary.update(vgr_app::patch_atlas_summary(surface));
  } catch (const std::exception& error) {
    out << json_line(error_record(options.file, error)) << '\n';
    return 1;
  }
  // Set after the merge so that the total measured here is the value that stands.
  summary["elapsed_seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out << (options.json ? json_line(summary) : summary_text(summary)) << '\n';
  return 0;
}

}  // namespace vgr_tools
