#pragma once
// The colour table of the application's dark theme with its amber accent.
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vgr_app {

struct ThemeColor {
  std::string_view name;
  std::string_view color;
};

inline constexpr std::array<ThemeColor, 14> COLORS{{
    {"accent", "#FFC107"},
    {"accent_hover", "#FFD044"},
    {"accent_pressed", "#D9A400"},
    {"accent_text", "#211700"},
    {"window", "#202020"},
    {"panel", "#2A2A2A"},
    {"control", "#333333"},
    {"control_hover", "#414141"},
    {"border", "#454545"},
    {"border_soft", "#383838"},
    {"text", "#F7F7F5"},
    {"text_muted", "#BDBDBD"},
    {"text_disabled", "#777777"},
    {"danger", "#F06A6A"},
}};

// The colour of a named entry; throws std::out_of_range for an unknown name.
constexpr std::string_view theme_color(std::string_view name) {
  for (const auto& entry : COLORS) {
    if (entry.name == name) return entry.color;
  }
  throw std::out_of_range("Unknown theme colour: " + std::string(name));
}

}  // namespace vgr_app
