#pragma once
// The command line of the commands that work on one structure of one file:
// `FILE [--structure N] [--json]` plus command-specific value options.
#include <map>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "vgr_v2/parser.hpp"

namespace vgr_tools {

struct StructureOptions {
  std::string file;
  long structure = 1;  // 1-based
  bool json = false;
  std::map<std::string, std::string> values;  // value options given, e.g. "--stl" -> path
  std::set<std::string> flags;                 // flag options given, e.g. "--inversion"
};

// Parses the arguments of `command`; `value_options` names the options that
// take a value besides --structure, `flag_options` those without one
// besides --json. Throws UsageError.
StructureOptions parse_structure_options(const std::string& command, const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& value_options = {},
                                         const std::vector<std::string>& flag_options = {});

// Reads the file; when it cannot be read, prints its error record as one
// JSON line and returns nullopt (exit status 1).
std::optional<vgr_v2::Parser> read_structure_file(const StructureOptions& options, std::ostream& out);

// The chosen structure; UsageError when the file has fewer.
vgr_v2::TPS& chosen_structure(vgr_v2::Parser& parser, const StructureOptions& options, const std::string& command);

}  // namespace vgr_tools
