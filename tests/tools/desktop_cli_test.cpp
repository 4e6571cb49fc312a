// The desktop program's command line and installation check.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/run_process.hpp"

#ifdef VGR_DESKTOP_EXE
namespace {

using vgr_test::run_process;
// The tests start the built program from the path in this macro. Without the macro the file
// compiles to no tests.
const std::string DESKTOP = VGR_DESKTOP_EXE;

// The help text and the error output both begin with this line, so a change to the options has to
// be made here as well as in the option list below.
const std::string USAGE = "usage: vugra3d [-h] [--check] [file]\n";

TEST(DesktopCliTest, HelpPrintsUsageDescriptionAndOptions) {
  // --he is a shortened --help and must give the same output.
  for (const char* flag : {"-h", "--help", "--he"}) {
    const auto result = run_process({DESKTOP, flag});
    EXPECT_EQ(result.status, 0) << flag;
    EXPECT_EQ(result.out, USAGE +
                              "\n"
                              "View, smooth, thicken, and export LQX surfaces\n"
                              "\n"
                              "positional arguments:\n"
                              "  file        LQX file to open at startup\n"
                              "\n"
                              "options:\n"
                              "  -h, --help  show this help message and exit\n"
                              "  --check     check dependencies and exit\n")
        << flag;
    EXPECT_TRUE(result.err.empty());
  }
}

TEST(DesktopCliTest, MalformedCommandLinesExitWithTwo) {
  // Each case pairs the arguments with the message expected after the program name. One file is
  // accepted, so of a.lqx and b.lqx only b.lqx is left over; with -x in front, both leftovers are
  // listed in command line order.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--frobnicate"}, "unrecognized arguments: --frobnicate"},
      {{"a.lqx", "b.lqx"}, "unrecognized arguments: b.lqx"},
      {{"-x", "a.lqx", "b.lqx"}, "unrecognized arguments: -x b.lqx"},
      {{"--check=yes"}, "argument --check: ignored explicit argument 'yes'"},
  };
  for (const auto& [arguments, error] : cases) {
    std::vector<std::string> command{DESKTOP};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto result = run_process(command);
    // A malformed command line keeps standard output empty and puts the usage line and the error
    // on standard error.
    EXPECT_EQ(result.status, 2) << error;
    EXPECT_TRUE(result.out.empty()) << error;
    EXPECT_EQ(result.err, USAGE + "vugra3d: error: " + error + "\n");
  }
}

TEST(DesktopCliTest, CheckReportsAllComponentsAvailable) {
  // With a file the check still only checks; a display is not needed.
  for (const auto& command : std::vector<std::vector<std::string>>{
           {DESKTOP, "--check"}, {DESKTOP, "missing-file.lqx", "--check"}, {DESKTOP, "--ch"}}) {
    const auto result = run_process(command, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    // The second command names a file this test does not create, so status 0 means the check does
    // not depend on it. --ch is the shortened form of --check.
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "Vugra 3D: all required components are available.\n");
    EXPECT_TRUE(result.err.empty()) << result.err;
  }
}

}  // namespace
#endif
