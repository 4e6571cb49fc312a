#pragma once
// The subcommands of vugra3d-engine. Each lives in its own file pair and is
// listed once in `COMMANDS` (main.cpp), which also builds the help text.
#include <ostream>
#include <string>
#include <vector>

namespace vgr_tools {

struct Command {
  std::string name;
  std::string synopsis;  // arguments after the name, e.g. "FILE..."
  std::string summary;   // one paragraph for --help
  // Runs the command on its arguments; returns the exit status. Usage errors
  // are reported by throwing UsageError.
  int (*run)(const std::vector<std::string>& arguments, std::ostream& out);
};

// A malformed command line: main prints the usage and the message and exits 2.
struct UsageError {
  std::string message;
};

}  // namespace vgr_tools
