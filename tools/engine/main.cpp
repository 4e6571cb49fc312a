// vugra3d-engine: the periodic surface engine from the command line.
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/engine/commands.hpp"
#include "tools/engine/info_command.hpp"
#include "tools/engine/json_output.hpp"
#include "tools/engine/smooth_command.hpp"
#include "vgr_v2/threads.hpp"
#ifdef VGR_ENGINE_WITH_CORE
#include "tools/engine/core/core_commands.hpp"
#endif

namespace vgr_tools {
namespace {

// Each entry holds the name, the synopsis, the summary and the function to run. This list must
// stay above COMMANDS, which copies it during static initialisation: objects at namespace scope in
// one source file are initialised in the order they are defined.
const std::vector<Command> ENGINE_COMMANDS{
    {"info", "FILE...",
     "read each LQX file and print one JSON line per file: its \"path\" and its \"surfaces\" (name, rings, ring "
     "types and sizes, cell lengths and angles, cell matrix \"ocs\", vertex and facet counts, \"topology_info\", and "
     "the vertex and face counts of the surface cut to the centred cell); a file that cannot be read gives "
     "{\"path\", \"error\", \"kind\"} and the next file is read",
     run_info},
    {"smooth", "FILE [--structure N] [--minimal] [--json] [--stl OUT]",
     "smooth structure N of the file (1-based, default 1) and print the engine's smoothing report; with --json "
     "print instead one JSON object with \"name\", \"elapsed_seconds\", \"smoothing_info\" and \"s_mesh\" (vertex "
     "and face counts and the min, max and mean of its absolute_mean_curvature); --stl writes the smoothed mesh as "
     "binary STL; --minimal then refines the smoothed surface to the minimal surface of its cell, adds its "
     "report (JSON: \"minimal_surface\" and \"minimal_mesh\") and writes the refined mesh to the STL",
     run_smooth},
};

// The engine's own commands, then those of the application's algorithms.
const std::vector<Command> COMMANDS = [] {
  std::vector<Command> commands = ENGINE_COMMANDS;
#ifdef VGR_ENGINE_WITH_CORE
  // The two iterators come from separate calls, so core_commands() has to return a reference to
  // the same container each time.
  commands.insert(commands.end(), core_commands().begin(), core_commands().end());
#endif
  return commands;
}();

constexpr const char* PROGRAM = "vugra3d-engine";

std::string usage_line() { return std::string("usage: ") + PROGRAM + " [-h] [--threads N] COMMAND [ARGUMENTS...]\n"; }

// Wraps `text` to `width` columns, every line indented by `indent` blanks
// except the first, which the caller has already started.
std::string wrap(const std::string& text, std::size_t indent, std::size_t width) {
  // Reading word by word collapses runs of blanks and line breaks in the text into single spaces.
  std::istringstream words(text);
  std::string out, line, word;
  while (words >> word) {
    // With indent 18 and width 79 there is room for 61 characters: a line of 55 takes a word of 5
    // (18 + 55 + 1 + 5 = 79), while a word of 6 starts a new line. The test for an empty line lets
    // a word longer than the room stand alone instead of leaving a blank line before it.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return out + line + "\n";
}

std::string help_text() {
  constexpr std::size_t column = 18, width = 79;
  std::string text = usage_line() + "\nRun the Vugra 3D periodic surface engine on LQX files.\n\ncommands:\n";
  for (const auto& command : COMMANDS) {
    std::string head = "  " + command.name + " " + command.synopsis;
    // The summary shares the line only if at least two blanks can separate it from the head. "
    // info FILE..." has 14 characters, and 14 + 2 is within 18, so it is padded with 4 blanks; a
    // head of 17 or more gets a line of its own. The test also keeps the unsigned subtraction
    // below from wrapping.
    if (head.size() + 2 > column) {
      text += head + "\n" + std::string(column, ' ');
    } else {
      text += head + std::string(column - head.size(), ' ');
    }
    text += wrap(command.summary, column, width);
  }
  text += "\noptions:\n  -h, --help        show this help message and exit\n";
  // This label is 20 characters long, matching the indent passed to wrap, so continuation lines
  // align under the first.
  text += "  --threads N       " +
          wrap("run the engine's parallel work on N threads (1 to " + std::to_string(vgr_v2::MAX_THREADS) +
                   "); without it the environment variable " + vgr_v2::THREADS_ENVIRONMENT_VARIABLE +
                   " decides, else the number of hardware threads. Results are the same for any N",
               20, width);
  text += "\nexit status: 0 when every file was read, 1 when any file failed, 2 for a usage error\n";
  return text;
}

int usage_error(const std::string& message) {
  std::cerr << usage_line() << PROGRAM << ": error: " << message << "\n";
  return 2;
}

// Takes the global options in front of the command; returns the index of the
// command. The thread count comes from --threads, else from the environment,
// which must then be valid.
std::size_t global_options(const std::vector<std::string>& arguments) {
  std::size_t i = 0;
  // Holds the raw text until the loop ends. When the option is repeated the last value wins, and
  // only that one is checked.
  std::optional<std::string> threads;
  while (i < arguments.size()) {
    const std::string& argument = arguments[i];
    if (argument == "--threads") {
      if (i + 1 >= arguments.size()) throw UsageError{"--threads needs a value"};
      threads = arguments[i + 1];
      i += 2;
    } else if (argument.rfind("--threads=", 0) == 0) {
      threads = argument.substr(std::string("--threads=").size());
      ++i;
    } else {
      // The first argument that is not a thread option ends the scan, whether it is a command, a
      // help option or something unknown; main decides what it is. With nothing left, the returned
      // index equals the number of arguments.
      break;
    }
  }
  const std::string range = "a whole number from 1 to " + std::to_string(vgr_v2::MAX_THREADS);
  // The environment variable is checked only when no option was given, so an explicit --threads
  // works even if the variable is malformed.
  if (threads) {
    const auto count = vgr_v2::parse_thread_count(*threads);
    if (!count) throw UsageError{"--threads needs " + range + ", got '" + *threads + "'"};
    vgr_v2::set_thread_count(*count);
  } else if (const auto invalid = vgr_v2::invalid_thread_environment()) {
    throw UsageError{std::string(vgr_v2::THREADS_ENVIRONMENT_VARIABLE) + " must be " + range + ", got '" +
                     std::string(*invalid) + "'"};
  }
  return i;
}

}  // namespace
}  // namespace vgr_tools

int main(int argc, char** argv) {
  using namespace vgr_tools;
  const std::vector<std::string> all(argv + 1, argv + argc);
  // Help as the very first argument is answered before the thread settings are examined, so a bad
  // environment variable cannot block it. Help after --threads is handled further down.
  if (!all.empty() && (all.front() == "-h" || all.front() == "--help")) {
    std::cout << help_text();
    return 0;
  }
  std::size_t first = 0;
  try {
    first = global_options(all);
  } catch (const UsageError& error) {
    return usage_error(error.message);
  }
  const std::vector<std::string> arguments(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
  if (arguments.empty()) return usage_error("a COMMAND is required");
  const std::string& name = arguments.front();
  if (name == "-h" || name == "--help") {
    std::cout << help_text();
    return 0;
  }
  for (const auto& command : COMMANDS) {
    if (command.name != name) continue;
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // A help option anywhere after the command wins, even in the place of an option's value, and
    // the command is not started.
    for (const auto& argument : rest) {
      if (argument == "-h" || argument == "--help") {
        std::cout << help_text();
        return 0;
      }
    }
    // No failure leaves a command unreported: whatever a command did not
    // turn into its own output ends here with a message and exit status 1.
    try {
      // The command's own return value becomes the exit status. A UsageError thrown inside it ends
      // with status 2 and the usage line, other exceptions with status 1.
      return command.run(rest, std::cout);
    } catch (const UsageError& error) {
      return usage_error(error.message);
    } catch (const std::exception& error) {
      // Pushes out what the command has already printed, so that it comes before the message when
      // both streams go to the same place.
      std::cout << std::flush;
      std::cerr << PROGRAM << ": error: " << name << ": " << error_message(error) << "\n";
      return 1;
    } catch (...) {
      std::cout << std::flush;
      std::cerr << PROGRAM << ": error: " << name << ": unknown failure\n";
      return 1;
    }
  }
  return usage_error("unknown command '" + name + "'");
}
