#pragma once
// English texts for the engine's smoothing outcomes and the processing report.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "vgr_v2/record.hpp"

namespace vgr_v2 {
class TPS;
}

namespace vgr_app {

struct ReasonText {
  std::string_view key;
  std::string_view text;
};

// Why the smoothing optimisation stopped.
inline constexpr std::array<ReasonText, 6> STOP_REASONS{{
    {"curvature_converged", "minimum mean |H| reached"},
    {"local_curvature_not_improved", "the next step increases mean |H|"},
    {"faceting_relief_converged", "safe faceting-relief limit reached"},
    {"no_movable_vertices", "no movable vertices"},
    {"no_error_region", "no region requires local refinement"},
    {"safety_limit", "safety limit reached"},
}};

// Why local refinement was not kept.
inline constexpr std::array<ReasonText, 3> REFINEMENT_REASONS{{
    {"no_error_region", "no high-error region found"},
    {"face_limit", "triangle safety limit reached"},
    {"no_local_improvement_after_refinement", "local refinement did not reduce curvature"},
}};

// "not specified" for an empty reason, the table's text for a known key, the
// key itself otherwise.
std::string stop_reason_text(std::string_view reason);

// The report of loading, smoothing and validation of one structure: lines
// joined by line feeds, no final one. Before smoothing it ends with the
// "In progress…" line; missing keys of `smoothing_info` count as 0 or false.
std::string format_processing_report(const vgr_v2::TPS& surface, double parse_seconds, double centering_seconds,
                                     std::optional<double> smoothing_seconds = std::nullopt);

// Why the minimal-surface refinement stopped.
inline constexpr std::array<ReasonText, 4> MINIMAL_SURFACE_STOP_REASONS{{
    {"area_converged", "area change below tolerance"},
    {"iteration_limit", "iteration limit reached"},
    {"step_not_improving", "no step lowers the area"},
    {"no_faces", "no triangles"},
}};

// The processing report's section of a minimal-surface refinement record
// (lines joined by line feeds, starting with an empty line, no final one);
// missing keys count as 0. Appended to the report when the refinement ran.
std::string format_minimal_surface_section(const vgr_v2::Record& record);

}  // namespace vgr_app
