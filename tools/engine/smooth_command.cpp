/*
 * Smooths one structure of a file, optionally refines it to a minimal surface, optionally writes
 * an STL, and then prints the report. The steps run in that order, and the first failure prints
 * one error record and returns 1, so the report appears only after everything requested has
 * succeeded. Error records are JSON even without --json. Usage errors are not caught here and pass
 * to the caller.
 */
#include "tools/engine/smooth_command.hpp"

#include <chrono>
#include <optional>

#include "tools/engine/commands.hpp"
#include "tools/engine/json_output.hpp"
#include "tools/engine/structure_options.hpp"
#include "vgr_v2/minimal_surface.hpp"
#include "vgr_v2/minimal_surface_report.hpp"
#include "vgr_v2/parser.hpp"
#include "vgr_v2/smoothing_report.hpp"
#include "vgr_v2/stl_writer.hpp"

namespace vgr_tools {
namespace {

vgr_v2::Record mesh_summary(const vgr_v2::TriangleMesh& mesh) {
  vgr_v2::Record summary;
  summary["vertices"] = mesh.vertex_count();
  summary["faces"] = mesh.face_count();
  const auto field = mesh.point_data.find("absolute_mean_curvature");
  // An absent or empty field gives nulls for the three statistics, so the keys are present in
  // either case and no minimum is taken over zero values.
  if (field != mesh.point_data.end() && field->second.size() > 0) {
    summary["absolute_mean_curvature"] = {
        {"min", field->second.minCoeff()}, {"max", field->second.maxCoeff()}, {"mean", field->second.mean()}};
  } else {
    summary["absolute_mean_curvature"] = {{"min", nullptr}, {"max", nullptr}, {"mean", nullptr}};
  }
  return summary;
}

}  // namespace

int run_smooth(const std::vector<std::string>& arguments, std::ostream& out) {
  const StructureOptions options = parse_structure_options("smooth", arguments, {"--stl"}, {"--minimal"});
  const bool minimal = options.flags.count("--minimal") > 0;
  std::optional<vgr_v2::Parser> parser = read_structure_file(options, out);
  if (!parser) return 1;
  // The reference points into the parser, which must therefore stay alive until the report is
  // printed.
  vgr_v2::TPS& surface = chosen_structure(*parser, options, "smooth");
  const auto stl = options.values.find("--stl");
  const auto start = std::chrono::steady_clock::now();
  try {
    surface.smooth_no_pce();
  } catch (const std::exception& error) {
    out << json_line(error_record(options.file, error)) << '\n';
    return 1;
  }
  // Taken before the refinement and the STL writing, so the reported time covers the smoothing
  // alone.
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The refinement runs after the smoothing and leaves its record and mesh as they are.
  std::optional<vgr_v2::MinimalSurfaceResult> refined;
  if (minimal) {
    try {
      refined = vgr_v2::refine_minimal_surface(surface);
    } catch (const std::exception& error) {
      out << json_line(error_record(options.file, error)) << '\n';
      return 1;
    }
  }

  if (stl != options.values.end()) {
    try {
      // The refined mesh is written when there is one, otherwise the smoothed mesh that the
      // smoothing left in the surface.
      vgr_v2::write_binary_stl(refined ? refined->mesh : *surface.s_mesh, stl->second);
    } catch (const std::exception& error) {
      // The record names the STL path rather than the input file, since that is what failed.
      out << json_line(error_record(stl->second, error)) << '\n';
      return 1;
    }
  }
  if (options.json) {
    vgr_v2::Record record;
    record["name"] = surface.name;
    record["elapsed_seconds"] = elapsed;
    record["smoothing_info"] = surface.smoothing_info;
    record["s_mesh"] = mesh_summary(*surface.s_mesh);
    if (refined) {
      record["minimal_surface"] = refined->record;
      record["minimal_mesh"] = mesh_summary(refined->mesh);
    }
    out << json_line(record) << '\n';
  } else {
    out << vgr_v2::format_smoothing_report(surface.smoothing_info, elapsed) << '\n';
    if (refined) out << vgr_v2::format_minimal_surface_report(refined->record) << '\n';
  }
  return 0;
}

}  // namespace vgr_tools
