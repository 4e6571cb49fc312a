#pragma once
// `safe-thickness FILE [--structure N] [--json]`: smooths one structure and
// searches its largest safe Mesh Solidification thickness on the reference
// cell, as the thickness limit job does.
#include <ostream>
#include <string>
#include <vector>

namespace vgr_tools {

// Exit status 0 when the search ran (also when no thickness is valid), 1
// when the file cannot be read or the search fails.
int run_safe_thickness(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace vgr_tools
