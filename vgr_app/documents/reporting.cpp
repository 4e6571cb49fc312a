/*
 * Turns the engine's loosely typed result records into plain text for the user. Small lookup
 * helpers read a key and fall back to a neutral value when it is missing or has another type, so
 * the two formatters need no checks of their own. One formatter builds the loading, smoothing and
 * validation report, the other a section that is appended to it. Reason keys are translated
 * through the tables of the header.
 */
#include "vgr_app/documents/reporting.hpp"

#include <cmath>
#include <cstdint>

#include "vgr_v2/number_format.hpp"
#include "vgr_v2/record_values.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_app {
namespace {

using vgr_v2::Record;
using vgr_v2::record_integer_text;
using vgr_v2::record_value;
// Short name kept for the many look-ups below.
inline const Record* find_value(const Record& info, const char* key) { return record_value(info, key); }

// Gives 0.0 for a missing key and for a value that is not a number, so a numeric string also reads
// as 0.
double number_of(const Record& info, const char* key) {
  const Record* value = find_value(info, key);
  return value && value->is_number() ? value->get<double>() : 0.0;
}

// Only a real boolean true counts; a number 1 or the string "true" gives false.
bool flag_of(const Record& info, const char* key) {
  const Record* value = find_value(info, key);
  return value && value->is_boolean() && value->get<bool>();
}

// A value that is not a string comes back as its dump() text, so an unexpected type stays visible
// in the report.
std::string string_of(const Record& info, const char* key) {
  const Record* value = find_value(info, key);
  if (!value) return {};
  return value->is_string() ? value->get<std::string>() : value->dump();
}

// Shared by curvatures, areas and the volume difference, so a change of the precision 8 affects
// them all.
std::string curvature_text(const Record& info, const char* key) {
  return vgr_v2::format_general(number_of(info, key), 8);
}

// Acceptance wins over any skip reason in the record. A missing or unknown reason ends as "not
// required"; unlike the stop reason, the raw key is not shown.
std::string refinement_text(const Record& info) {
  if (flag_of(info, "local_refinement_accepted")) return "accepted";
  const std::string reason = string_of(info, "local_refinement_skip_reason");
  for (const ReasonText& entry : REFINEMENT_REASONS) {
    if (entry.key == reason) return std::string(entry.text);
  }
  return "not required";
}

}  // namespace

// Looks only in STOP_REASONS. "area_converged", for example, belongs to the minimal-surface table
// and would come back unchanged from here.
std::string stop_reason_text(std::string_view reason) {
  if (reason.empty()) return "not specified";
  for (const ReasonText& entry : STOP_REASONS) {
    if (entry.key == reason) return std::string(entry.text);
  }
  return std::string(reason);
}

std::string format_processing_report(const vgr_v2::TPS& surface, double parse_seconds, double centering_seconds,
                                     std::optional<double> smoothing_seconds) {
  using vgr_v2::format_count;
  using vgr_v2::format_fixed;
  std::string text = "LOADING\n";
  text += "LQX parsing: " + format_fixed(parse_seconds, 3) + " s\n";
  text += "Periodic centering for preview: " + format_fixed(centering_seconds, 3) + " s\n";
  text += "\nSMOOTHING\n";
  const Record& info = surface.smoothing_info;
  // A null record means that smoothing has no result yet, so the text ends here and nothing below
  // reads from it.
  if (info.is_null()) return text + "In progress\u2026";

  text += "Duration: " + format_fixed(smoothing_seconds.value_or(0.0), 3) + " s\n";
  text += "Mean |H|: " + curvature_text(info, "initial_absolute_mean_curvature") + " \u2192 " +
          curvature_text(info, "final_absolute_mean_curvature") + "\n";
  text += "RMS curvature: " + curvature_text(info, "initial_rms_curvature") + " \u2192 " +
          curvature_text(info, "final_rms_curvature") + "\n";
  text += "Accepted steps: " + record_integer_text(find_value(info, "accepted_steps")) + "\n";
  // Records without a separate mean-reduction count show the accepted steps instead: with only
  // accepted_steps = 12, both lines say 12.
  const Record* mean_steps = find_value(info, "mean_reduction_steps");
  text += "Mean-reduction steps: " + record_integer_text(mean_steps ? mean_steps : find_value(info, "accepted_steps")) + "\n";
  text += "Faceting-relief steps: " + record_integer_text(find_value(info, "faceting_relief_steps")) + "\n";
  text += "Subdivision levels: " + record_integer_text(find_value(info, "subdivisions")) + "\n";
  text += "Local refinement: " + refinement_text(info) + "\n";
  text += "Stop reason: " + stop_reason_text(string_of(info, "stop_reason")) + "\n";
  if (surface.s_mesh) {
    text += "Final mesh: " + format_count(surface.s_mesh->vertex_count()) + " vertices / " +
            format_count(surface.s_mesh->face_count()) + " triangles\n";
  } else {
    text += "Final mesh: unavailable\n";
  }
  text += "\nVALIDATION\n";
  // The flag alone decides the wording; the unmatched count is read only when the flag is false or
  // missing.
  text += "Periodic edges: " +
          (flag_of(info, "all_periodic_edges_manifold")
               ? std::string("manifold and consistent")
               : "unmatched: " + record_integer_text(find_value(info, "unmatched_periodic_edges"))) +
          "\n";
  // The last line has no line feed. The minimal-surface section relies on this and brings its own.
  text += "Output bounds: " + std::string(flag_of(info, "output_clipped_to_centered_cell")
                                              ? "centered unit cell"
                                              : "outside the centered unit cell");
  return text;
}

std::string format_minimal_surface_section(const Record& record) {
  using vgr_v2::format_fixed;
  // The first line feed ends the report's open last line and the second makes the empty line
  // before the heading.
  std::string text = "\n\nMINIMAL SURFACE\n";
  text += "Duration: " + format_fixed(number_of(record, "elapsed_seconds"), 3) + " s\n";
  text += "Area: " + curvature_text(record, "area_before") + " \u2192 " + curvature_text(record, "area_after") + "\n";
  text += "Mean |H|: " + curvature_text(record, "mean_absolute_curvature_before") + " \u2192 " +
          curvature_text(record, "mean_absolute_curvature_after") + "\n";
  text += "Max |H|: " + curvature_text(record, "max_absolute_curvature_before") + " \u2192 " +
          curvature_text(record, "max_absolute_curvature_after") + "\n";
  text += "Volume difference: " + curvature_text(record, "volume_difference") + "\n";
  text += "Iterations: " + record_integer_text(find_value(record, "iterations")) + "\n";
  std::string reason = string_of(record, "stop_reason");
  // The loop may replace the string it compares against, because no text in the table equals a
  // key. An unknown reason passes through unchanged.
  for (const auto& entry : MINIMAL_SURFACE_STOP_REASONS) {
    if (entry.key == reason) reason = std::string(entry.text);
  }
  text += "Stop reason: " + (reason.empty() ? std::string("not specified") : reason) + "\n";
  // Decided by the count, not by a flag as in the processing report, so a missing count reads as 0
  // here.
  text += "Periodic edges: " +
          (number_of(record, "unmatched_periodic_edges") == 0.0
               ? std::string("manifold and consistent")
               : "unmatched: " + record_integer_text(find_value(record, "unmatched_periodic_edges")));
  return text;
}

}  // namespace vgr_app
