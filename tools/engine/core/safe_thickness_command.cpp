/*
 * Searches the largest thickness at which a smoothed structure still gives a valid solid, and
 * reports it with a suggested default. A search that finds no thickness is a normal result: the
 * optional maximum stays empty, the text gives the reason and JSON shows null. Only exceptions and
 * an unreadable file lead to status 1. Both outputs must therefore test the optional before using
 * either thickness.
 */
#include "tools/engine/core/safe_thickness_command.hpp"

#include <cmath>
#include <sstream>

#include "tools/engine/commands.hpp"
#include "tools/engine/core/structure_arguments.hpp"
#include "tools/engine/json_output.hpp"
#include "vgr_app/solids/thickness_job.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_tools {
namespace {

using vgr_v2::format_general;
using vgr_v2::Record;

std::string length_text(double mm) { return format_general(mm, 6) + " mm"; }

std::string summary(const std::string& name, double smoothing_seconds, const vgr_app::SafeThicknessResult& result,
                    double default_mm) {
  const Record& info = result.info;
  std::ostringstream text;
  text << name << '\n';
  // The limit and curvature keys are read only in this branch; the other one relies on "reason"
  // instead.
  if (result.maximum_safe_mm) {
    text << "Maximum safe thickness: " << length_text(*result.maximum_safe_mm) << '\n';
    text << "Default thickness: " << length_text(default_mm) << '\n';
    // The line is left open here, and the branches below finish it. The first invalid thickness is
    // read only when the search stopped before its cap, since a capped search met no failure to
    // report.
    text << "Tested limit: " << length_text(info["tested_limit_mm"].get<double>());
    if (info["search_capped"].get<bool>()) {
      text << " (valid up to the search cap)\n";
    } else {
      text << " · first invalid: " << length_text(info["first_invalid_mm"].get<double>()) << '\n';
    }
    const double cap = info["curvature_cap_mm"].get<double>();
    // An infinite cap means that curvature sets no limit, so a word is printed instead of a
    // number.
    text << "Curvature cap: " << (std::isfinite(cap) ? length_text(cap) : std::string("none")) << '\n';
    if (info.contains("last_failure") && !info["last_failure"].is_null()) {
      text << "Last failure: " << info["last_failure"].get<std::string>() << '\n';
    }
  } else {
    text << "Maximum safe thickness: unavailable (" << info["reason"].get<std::string>() << ")\n";
  }
  if (info.contains("evaluation_count")) text << "Probes: " << info["evaluation_count"].get<std::int64_t>() << '\n';
  text << "Smoothing time: " << vgr_v2::format_fixed(smoothing_seconds, 3) << " s\n";
  text << "Calculation time: " << vgr_v2::format_fixed(info["elapsed_seconds"].get<double>(), 3) << " s";
  return text.str();
}

}  // namespace

int run_safe_thickness(const std::vector<std::string>& arguments, std::ostream& out) {
  constexpr const char* command = "safe-thickness";
  const StructureOptions options = parse_structure_options(command, arguments);
  // Both results live outside the try block because printing happens after it.
  std::optional<SmoothedStructure> structure;
  vgr_app::SafeThicknessResult result;
  try {
    structure = read_smoothed_structure(options, command, out);
    // An empty result ends the command with status 1 and no further message from here.
    if (!structure) return 1;
    result = vgr_app::evaluate_thickness_limit(*structure->surface->s_mesh, structure->surface->ocs);
  } catch (const std::exception& error) {
    return report_failure(options, options.file, error, out);
  }
  // The 0.0 is only a filler for the case without a maximum; neither output shows it.
  const double default_mm = result.maximum_safe_mm ? vgr_app::_rounded_default_thickness(*result.maximum_safe_mm) : 0.0;
  if (options.json) {
    Record record;
    record["name"] = structure->surface->name;
    // A default-constructed record is written as null, which keeps the key present and distinct
    // from a thickness of zero.
    record["maximum_safe_mm"] = result.maximum_safe_mm ? Record(*result.maximum_safe_mm) : Record();
    record["default_thickness_mm"] = result.maximum_safe_mm ? Record(default_mm) : Record();
    record["info"] = result.info;
    out << json_line(record) << '\n';
  } else {
    out << summary(structure->surface->name, structure->smoothing_seconds, result, default_mm) << '\n';
  }
  return 0;
}

}  // namespace vgr_tools
