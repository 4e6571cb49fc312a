#pragma once
// The decisions behind the frameless windows' native non-client handling:
// which hit code a point gets and how wide the resize border is. Pure
// functions, so they are the same (and testable) on every platform; only the
// Windows message handling in native_window.cpp calls them for real.
#include <cstdint>
#include <optional>

namespace vgr_app {

// Windows message, hit-test and system-metric numbers. windows.h defines the
// same names as macros with the same values; the guards keep this header
// usable before or after it.
#ifndef WM_NCHITTEST
inline constexpr unsigned WM_NCHITTEST = 132;
#endif
#ifndef WM_NCCALCSIZE
inline constexpr unsigned WM_NCCALCSIZE = 131;
#endif
#ifndef HTCAPTION
inline constexpr int HTCAPTION = 2;
#endif
#ifndef HTMAXBUTTON
inline constexpr int HTMAXBUTTON = 9;
#endif
#ifndef HTLEFT
inline constexpr int HTLEFT = 10;
#endif
#ifndef HTRIGHT
inline constexpr int HTRIGHT = 11;
#endif
#ifndef HTTOP
inline constexpr int HTTOP = 12;
#endif
#ifndef HTTOPLEFT
inline constexpr int HTTOPLEFT = 13;
#endif
#ifndef HTTOPRIGHT
inline constexpr int HTTOPRIGHT = 14;
#endif
#ifndef HTBOTTOM
inline constexpr int HTBOTTOM = 15;
#endif
#ifndef HTBOTTOMLEFT
inline constexpr int HTBOTTOMLEFT = 16;
#endif
#ifndef HTBOTTOMRIGHT
inline constexpr int HTBOTTOMRIGHT = 17;
#endif
#ifndef SM_CXSIZEFRAME
inline constexpr int SM_CXSIZEFRAME = 32;
#endif
#ifndef SM_CYSIZEFRAME
inline constexpr int SM_CYSIZEFRAME = 33;
#endif
#ifndef SM_CXPADDEDBORDER
inline constexpr int SM_CXPADDEDBORDER = 92;
#endif

// A window rectangle in screen coordinates; right and bottom are exclusive,
// as in the native RECT.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Width (x) and height (y) of the band along the window edges that resizes.
struct ResizeBorder {
  int x = 0;
  int y = 0;
};

// What the native handling knows about the point being tested.
struct HitTestInput {
  bool maximized = false;
  ScreenRect window_rect;
  ScreenPoint cursor;            // from the message's lParam
  ResizeBorder border;
  bool on_maximize_button = false;
  bool draggable = false;        // the title bar calls the point caption
};

// The cursor position packed into a message's lParam: low and high 16-bit
// words, each sign-extended (monitors left of or above the primary one have
// negative coordinates).
ScreenPoint cursor_from_lparam(std::intptr_t lparam);

// The resize border for a window at `dpi` with the frame metrics fx, fy and
// the padded border p: each side at least max(6, round(6 * dpi / 96)).
ResizeBorder resize_border(int dpi, int frame_x, int frame_y, int padded_border);

// The hit code for the point, or nothing when Qt should handle it (menus,
// buttons and the client area). Border codes only for a window that is not
// maximised; then the maximise button (Snap Layouts), then the caption.
std::optional<int> window_hit_code(const HitTestInput& input);

}  // namespace vgr_app
