/*
 * Parses the shared command line of the per-structure commands, then reads the file and picks the
 * structure from the result. Wrong arguments throw UsageError, while an unreadable file is printed
 * as a record and gives nullopt. Options and the FILE may come in any order.
 */
#include "tools/engine/structure_options.hpp"

#include <algorithm>
#include <charconv>

#include "tools/engine/commands.hpp"
#include "tools/engine/json_output.hpp"

namespace vgr_tools {

StructureOptions parse_structure_options(const std::string& command, const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& value_options,
                                         const std::vector<std::string>& flag_options) {
  StructureOptions options;
  bool have_file = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool takes_value = argument == "--structure" ||
                             std::find(value_options.begin(), value_options.end(), argument) != value_options.end();
    if (argument == "--json") {
      options.json = true;
    } else if (std::find(flag_options.begin(), flag_options.end(), argument) != flag_options.end()) {
      options.flags.insert(argument);
    } else if (takes_value) {
      if (i + 1 >= arguments.size()) throw UsageError{command + ": " + argument + " needs a value"};
      // The next argument is taken as the value whatever it looks like, so "--stl --json" stores
      // "--json" as the path. Advancing the index keeps it from being parsed again.
      const std::string& value = arguments[++i];
      if (argument != "--structure") {
        // A repeated option overwrites its earlier value.
        options.values[argument] = value;
        continue;
      }
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.structure);
      // The number is parsed straight into the options; leftover text, overflow, zero and
      // negatives all end in the exception, so a returned structure is at least 1.
      if (error != std::errc() || end != value.data() + value.size() || options.structure < 1) {
        throw UsageError{command + ": --structure needs a positive integer, got '" + value + "'"};
      }
    } else if (!argument.empty() && argument[0] == '-') {
      // A FILE whose name starts with "-" lands here as well; writing it as "./-name" avoids that.
      throw UsageError{command + ": unknown option '" + argument + "'"};
    } else if (have_file) {
      throw UsageError{command + ": only one FILE is accepted"};
    } else {
      options.file = argument;
      have_file = true;
    }
  }
  if (!have_file) throw UsageError{command + ": a FILE is required"};
  return options;
}

std::optional<vgr_v2::Parser> read_structure_file(const StructureOptions& options, std::ostream& out) {
  try {
    return vgr_v2::Parser(options.file);
  } catch (const std::exception& error) {
    out << json_line(error_record(options.file, error)) << '\n';
    return std::nullopt;
  }
}

vgr_v2::TPS& chosen_structure(vgr_v2::Parser& parser, const StructureOptions& options, const std::string& command) {
  const auto count = static_cast<long>(parser.surfaces.size());
  if (options.structure > count) {
    throw UsageError{command + ": --structure " + std::to_string(options.structure) + " is out of range (the file has " +
                     std::to_string(count) + ")"};
  }
  // The subtraction turns the 1-based number into an index and relies on the parser's lower limit
  // of 1.
  return parser.surfaces[static_cast<std::size_t>(options.structure - 1)];
}

}  // namespace vgr_tools
