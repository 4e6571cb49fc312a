/*
 * Opens and closes a connection to the X display until one attempt succeeds, pausing longer after
 * each refusal.
 */
#include "tests/vgr_app/display_wait.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vgr_testing {

void wait_for_display() {
  if (std::getenv("DISPLAY") == nullptr) return;
  for (int attempt = 1; attempt <= 8; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) {
      XCloseDisplay(display);
      return;
    }
    // The pauses grow from 100 to 800 ms, 3.6 s in all; after that it returns without an error.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
  }
}

}  // namespace vgr_testing
