#pragma once
// The desktop command line: an optional LQX file and the --check switch, with
// usage, help and error texts in the usual argparse form.
#include <optional>
#include <string>
#include <vector>

namespace vgr_app {

struct CommandLine {
  std::optional<std::string> file;
  bool check = false;
};

// What the parse asks main to do: run with the options, or print `text` and
// exit with `exit_status` (help on standard output with 0; usage and error
// on the error stream with 2).
struct CommandLineResult {
  std::optional<CommandLine> options;
  std::string text;
  int exit_status = 0;
};

CommandLineResult parse_command_line(const std::vector<std::string>& arguments);

std::string usage_text();
std::string help_text();

}  // namespace vgr_app
