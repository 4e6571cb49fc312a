#pragma once
// `smooth FILE [--structure N] [--json] [--stl OUT]`: smooths one structure
// and prints the engine's report or one JSON object.
#include <ostream>
#include <string>
#include <vector>

namespace vgr_tools {

// Exit status 0 on success, 1 when the file cannot be read or the STL not written.
int run_smooth(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace vgr_tools
