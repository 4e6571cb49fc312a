#pragma once
// A table of calls that must fail with a runtime error of the given message.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vgr_app::testing {

struct FailureCase {
  std::function<void()> call;
  std::string message;
};

inline void expect_runtime_errors(const std::vector<FailureCase>& cases) {
  for (const FailureCase& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no failure: " << c.message;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace vgr_app::testing
