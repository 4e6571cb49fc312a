/*
 * Runs the nurbs subcommand: one structure is read, smoothed, cut to its reference cell and fitted
 * with a NURBS surface, which is then tiled and written as STEP if asked. Arguments are checked
 * before the file is read, so a malformed command line costs no fitting time. The stages hand
 * their numbers on in JSON records, from which either one JSON line or a short text summary is
 * printed at the end. Failures after loading become an error record and exit status 1.
 */
#include "tools/engine/core/nurbs_command.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>

#include "tools/engine/commands.hpp"
#include "tools/engine/json_output.hpp"
#include "tools/engine/core/structure_arguments.hpp"
#include "tools/engine/structure_options.hpp"
#include "vgr_app/cad/nurbs/nurbs_surface.hpp"
#include "vgr_app/cad/nurbs/occt_messages.hpp"
#include "vgr_app/cad/nurbs/step_writers.hpp"
#include "vgr_app/cad/nurbs/surface_transform.hpp"
#include "vgr_app/cell/translation.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_tools {
namespace {

using vgr_v2::format_count;
using vgr_v2::format_general;
using vgr_v2::Record;

constexpr int MAX_CELL_COUNT = 100;  // per axis, as the translation panel allows

// "A,B,C": three cell counts from 1 to 100 (the shared parse), at most 1,000
// cells in all.
std::array<int, 3> parse_translation(const std::string& text) {
  const std::array<int, 3> counts = parse_counts("nurbs", "--translation", text, MAX_CELL_COUNT);
  // Limits on the single axes are not enough: 100,100,1 passes them but asks for 10,000 cells,
  // while 10,10,10 is exactly 1,000 and is accepted. The message spells the limit out, so it must
  // change together with the constant.
  if (static_cast<std::int64_t>(counts[0]) * counts[1] * counts[2] > vgr_app::MAX_PREVIEW_INSTANCES) {
    throw UsageError{"nurbs: --translation asks for more than 1,000 cells"};
  }
  return counts;
}

std::string seconds(double value) { return vgr_v2::format_fixed(value, 3) + " s"; }

std::string summary(const std::string& name, double smoothing_seconds, double fit_seconds, const Record& info,
                    const Record& step) {
  // Indexing a constant record does not insert missing keys, so a key read here must exist;
  // optional ones are tested with contains() first.
  const auto count = [&](const char* key) { return format_count(info[key].get<std::int64_t>()); };
  const auto mm = [&](const char* key) { return format_general(info[key].get<double>(), 4) + " mm"; };
  std::ostringstream text;
  text << name << " — NURBS Surface\n";
  text << "patches: " << count("nurbs_patch_count") << " (" << count("b_spline_face_count") << " B-Spline) · "
       << count("adaptive_initial_patch_count") << " ring patches · " << count("adaptive_patch_splits")
       << " added by refinement\n";
  if (info.contains("periodic_instance_count")) text << "cells: " << count("periodic_instance_count") << '\n';
  text << "approximation: max " << mm("approximation_max_mm") << " · RMS " << mm("approximation_rms_mm")
       << " · fit tolerance " << mm("fit_tolerance_mm") << '\n';
  text << "preview: " << count("vertex_count") << " vertices · " << count("triangle_count") << " triangles · "
       << count("patch_edge_count") << " patch edges\n";
  if (!step.is_null()) {
    text << "STEP: " << step["path"].get<std::string>() << " · " << vgr_app::_format_bytes(step["bytes"].get<double>())
         << " · written and checked in " << seconds(step["write_seconds"].get<double>()) << '\n';
  }
  text << "time: smoothing " << seconds(smoothing_seconds) << " · NURBS fit " << seconds(fit_seconds);
  // For a tiled surface info is the tiling's own record, so its elapsed_seconds is the tiling
  // time; the fit time arrives as a separate argument.
  if (info.contains("periodic_instance_count")) text << " · tiling " << seconds(info["elapsed_seconds"].get<double>());
  return text.str();
}

}  // namespace

int run_nurbs(const std::vector<std::string>& arguments, std::ostream& out) {
  const StructureOptions options = parse_structure_options("nurbs", arguments, {"--translation", "--step"});
  vgr_app::TranslationState translation;
  if (const auto found = options.values.find("--translation"); found != options.values.end()) {
    translation.counts = parse_translation(found->second);
  }
  std::optional<vgr_v2::Parser> parser = read_structure_file(options, out);
  if (!parser) return 1;
  // A reference into the parser's data, not a copy: the smoothing below changes the structure in
  // place, and the parser must outlive it.
  vgr_v2::TPS& surface = chosen_structure(*parser, options, "nurbs");
  vgr_app::_silence_occt_messages();

  Record record{{"name", surface.name}};
  // Names the file an error record blames: the input at first, the STEP output once writing
  // begins.
  std::string failing_path = options.file;
  try {
    const auto smoothing_start = std::chrono::steady_clock::now();
    // Must come before the midsurface is built, since it fills the s_mesh dereferenced there.
    surface.smooth_no_pce();
    const double smoothing_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - smoothing_start).count();
    const auto source = vgr_app::periodic_patch_source(surface);
    if (!source) throw std::runtime_error("Periodic ring data is required for NURBS Surface fitting.");
    const vgr_app::FractionalBound lower = vgr_app::CELL_LOWER, upper = vgr_app::CELL_UPPER;
    const vgr_v2::TriangleMesh mid_surface =
        vgr_app::materialize_periodic_mesh(*surface.s_mesh, vgr_v2::Points::Zero(1, 3), surface.ocs, lower, upper);
    vgr_app::NurbsSurfaceResult result =
        vgr_app::generate_nurbs_surface(mid_surface, &*source, surface.ocs, lower, upper);
    // Read now because tiling replaces result, and its info with it.
    const double fit_seconds = result.info["elapsed_seconds"].get<double>();
    if (!translation.is_identity()) {
      const auto [box_lower, box_upper] = translation.fractional_bounds();
      // The old model is still alive during the call; result is overwritten after the tiled
      // surface has been returned.
      result = vgr_app::transform_nurbs_surface(result.model, surface.ocs, surface.ocs,
                                                translation.fractional_origins(),
                                                {box_lower.x(), box_lower.y(), box_lower.z()},
                                                {box_upper.x(), box_upper.y(), box_upper.z()});
    }
    record["smoothing_seconds"] = smoothing_seconds;
    record["info"] = result.info;
    // Stays null without --step, which is how summary() knows to leave out the STEP line.
    Record step;
    if (const auto found = options.values.find("--step"); found != options.values.end()) {
      failing_path = found->second;
      const auto write_start = std::chrono::steady_clock::now();
      step = vgr_app::export_nurbs_surface_step(*result.model, found->second);
      step["write_seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - write_start).count();
      step["path"] = found->second;
      step["bytes"] = static_cast<std::int64_t>(std::filesystem::file_size(found->second));
      record["step"] = step;
    }
    // Printed after every stage has succeeded, so a failed run does not leave a partial report
    // before its error record.
    out << (options.json ? json_line(record) : summary(surface.name, smoothing_seconds, fit_seconds, result.info, step)) << '\n';
  } catch (const std::exception& error) {
    // The error is a JSON line even when --json was not given. UsageError does not derive from
    // std::exception, so this handler does not catch it.
    out << json_line(error_record(failing_path, error)) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace vgr_tools
