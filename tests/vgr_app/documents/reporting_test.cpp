#include "vgr_app/documents/reporting.hpp"

#include <gtest/gtest.h>

namespace vgr_app {
namespace {

TEST(ReportingTest, StopReasonTexts) {
  EXPECT_EQ(stop_reason_text(""), "not specified");
  EXPECT_EQ(stop_reason_text("curvature_converged"), "minimum mean |H| reached");
  EXPECT_EQ(stop_reason_text("safety_limit"), "safety limit reached");
  EXPECT_EQ(stop_reason_text("something_new"), "something_new");
}

}  // namespace
}  // namespace vgr_app
