/*
 * Turns a packed cursor position, window metrics and window state into the hit code that tells
 * Windows how to treat a point. Results depend on the arguments alone.
 */
#include "vgr_app/chrome/window_hit_test.hpp"

#include <algorithm>

#include "vgr_v2/number_format.hpp"

namespace vgr_app {

ScreenPoint cursor_from_lparam(std::intptr_t lparam) {
  const auto value = static_cast<std::uint64_t>(lparam);
  // The cast to a signed 16-bit type restores negative coordinates: a low word of 0xFFF6 becomes
  // -10, not 65526.
  const auto low = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
  const auto high = static_cast<std::int16_t>(static_cast<std::uint16_t>((value >> 16) & 0xFFFFu));
  return {low, high};
}

ResizeBorder resize_border(int dpi, int frame_x, int frame_y, int padded_border) {
  // The floor grows with dpi: 144 gives 9, so a frame of 4 plus padding of 4 still yields 9.
  const int minimum = std::max(6, static_cast<int>(vgr_v2::round_half_even_int(6.0 * dpi / 96.0)));
  return {std::max(minimum, frame_x + padded_border), std::max(minimum, frame_y + padded_border)};
}

std::optional<int> window_hit_code(const HitTestInput& input) {
  if (!input.maximized) {
    const ScreenRect& r = input.window_rect;
    const int x = input.cursor.x;
    const int y = input.cursor.y;
    const bool left = x < r.left + input.border.x;
    const bool right = x >= r.right - input.border.x;
    const bool top = y < r.top + input.border.y;
    const bool bottom = y >= r.bottom - input.border.y;
    // Corners come first because a corner point also satisfies both edge tests.
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  if (input.on_maximize_button) return HTMAXBUTTON;
  if (input.draggable) return HTCAPTION;
  return std::nullopt;
}

}  // namespace vgr_app
