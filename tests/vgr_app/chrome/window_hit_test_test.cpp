#include "vgr_app/chrome/window_hit_test.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace vgr_app {
namespace {

// A normal 800 x 600 window at (100, 50) with a border of 8 x 8.
HitTestInput normal_window_at(int x, int y) {
  HitTestInput input;
  input.window_rect = {100, 50, 900, 650};
  input.border = {8, 8};
  input.cursor = {x, y};
  return input;
}

TEST(WindowHitTest, BordersCornersAndInterior) {
  struct Case {
    int x, y;
    std::optional<int> code;
  };
  const Case cases[] = {
      {103, 53, HTTOPLEFT},       // 3 px inside the top-left corner
      {896, 53, HTTOPRIGHT},
      {103, 646, HTBOTTOMLEFT},
      {899, 649, HTBOTTOMRIGHT},  // last pixel (right and bottom exclusive)
      {100, 300, HTLEFT},
      {892, 300, HTRIGHT},        // right - border is already the border
      {891, 300, std::nullopt},
      {500, 57, HTTOP},
      {500, 58, std::nullopt},
      {500, 642, HTBOTTOM},
      {500, 300, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_hit_code(normal_window_at(c.x, c.y)), c.code) << c.x << "," << c.y;
  }
}

TEST(WindowHitTest, BorderWinsOverCaptionAndButtonsOnlyWhenNotMaximised) {
  HitTestInput input = normal_window_at(103, 53);
  input.draggable = true;
  input.on_maximize_button = true;
  EXPECT_EQ(window_hit_code(input), HTTOPLEFT);

  // Maximised: no border codes at all, only maximise button and caption.
  input.maximized = true;
  EXPECT_EQ(window_hit_code(input), HTMAXBUTTON);
  input.on_maximize_button = false;
  EXPECT_EQ(window_hit_code(input), HTCAPTION);
  input.draggable = false;
  EXPECT_EQ(window_hit_code(input), std::nullopt);  // menus keep working
}

TEST(WindowHitTest, InteriorCaptionAndMaximiseButton) {
  HitTestInput input = normal_window_at(500, 70);
  input.draggable = true;
  EXPECT_EQ(window_hit_code(input), HTCAPTION);
  input.on_maximize_button = true;
  EXPECT_EQ(window_hit_code(input), HTMAXBUTTON);
}

TEST(WindowHitTest, NegativeScreenCoordinatesAreSignExtended) {
  // x = -1200, y = -5 packed as two 16-bit words.
  const auto pack = [](int x, int y) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                                      static_cast<std::uint16_t>(x));
  };
  const ScreenPoint p = cursor_from_lparam(pack(-1200, -5));
  EXPECT_EQ(p.x, -1200);
  EXPECT_EQ(p.y, -5);
  const ScreenPoint q = cursor_from_lparam(pack(1919, 1079));
  EXPECT_EQ(q.x, 1919);
  EXPECT_EQ(q.y, 1079);

  // A window on a monitor left of the primary one.
  HitTestInput input;
  input.window_rect = {-1600, -20, -800, 580};
  input.border = {8, 8};
  input.cursor = cursor_from_lparam(pack(-1597, -17));
  EXPECT_EQ(window_hit_code(input), HTTOPLEFT);
}

TEST(WindowHitTest, ResizeBorderFollowsDpiMinimum) {
  struct Case {
    int dpi, fx, fy, p;
    int bx, by;
  };
  const Case cases[] = {
      {96, 4, 4, 4, 8, 8},     // usual metrics: frame + padding
      {96, 0, 0, 0, 6, 6},     // metrics unavailable: the 6 px minimum
      {144, 0, 0, 0, 9, 9},    // 144 DPI: minimum 9
      {144, 6, 2, 2, 9, 9},    // 8 and 4 are below the minimum 9
      {192, 8, 8, 8, 16, 16},
      {120, 0, 0, 0, 8, 8},    // 7.5 rounds half to even: 8
      {112, 0, 0, 0, 7, 7},    // exactly 7
  };
  for (const Case& c : cases) {
    const ResizeBorder b = resize_border(c.dpi, c.fx, c.fy, c.p);
    EXPECT_EQ(b.x, c.bx) << c.dpi;
    EXPECT_EQ(b.y, c.by) << c.dpi;
  }
}

}  // namespace
}  // namespace vgr_app
