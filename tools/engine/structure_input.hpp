#pragma once
// The input every per-structure command shares: one LQX file and the
// 1-based number of one of its structures.
#include <optional>
#include <ostream>
#include <string>

#include "vgr_v2/parser.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_tools {

// The value of `--structure`: a positive integer, else a usage error of
// `command` (e.g. "smooth").
long parse_structure_number(const std::string& value, const std::string& command);

// Reads `file` into `parser`; a file that cannot be read is printed as its
// error record on `out` and gives false.
bool read_or_report(const std::string& file, std::optional<vgr_v2::Parser>& parser, std::ostream& out);

// Structure `number` of the file; a number past the last is a usage error.
vgr_v2::TPS& chosen_structure(vgr_v2::Parser& parser, long number, const std::string& command);

}  // namespace vgr_tools
