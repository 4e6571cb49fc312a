// GoogleTest entry point for widget tests: one application object for the
// process, the program's own (with its last-resort event guard).
#include <gtest/gtest.h>

#include "vgr_app/workspace/vugra_application.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (test discovery at build time) needs no application
  // object, and so no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  vgr_app::VugraApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
