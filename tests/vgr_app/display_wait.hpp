#pragma once

namespace vgr_testing {

// A busy X server (many test processes connecting to one Xvfb at once) may
// refuse a connection for a moment, and Qt would then abort the whole
// process. Waits (up to a few seconds) until the display in DISPLAY accepts a
// connection, so that only a display that stays unreachable fails the tests.
// Returns at once without DISPLAY. Xlib lives in its own file: its macros
// clash with Qt's and GoogleTest's names.
void wait_for_display();

}  // namespace vgr_testing
