#pragma once
// English texts for the engine's smoothing outcomes.
#include <array>
#include <string>
#include <string_view>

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

// "not specified" for an empty reason, the table's text for a known key, the
// key itself otherwise.
std::string stop_reason_text(std::string_view reason);

}  // namespace vgr_app
