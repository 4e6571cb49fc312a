#pragma once
// The engine tool's usage errors, checked alike by every command's test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/run_process.hpp"

namespace vgr_test {

// Each argument list makes the tool exit with 2, print nothing on standard
// output and its usage on standard error.
inline void expect_usage_errors(const std::string& tool, const std::vector<std::vector<std::string>>& argument_lists) {
  for (const auto& arguments : argument_lists) {
    std::vector<std::string> command{tool};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto result = run_process(command);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(arguments);
    EXPECT_TRUE(result.out.empty()) << ::testing::PrintToString(arguments);
    EXPECT_NE(result.err.find("usage: vugra3d-engine"), std::string::npos) << ::testing::PrintToString(arguments);
  }
}

}  // namespace vgr_test
