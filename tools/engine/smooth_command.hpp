#pragma once
// `smooth FILE [--structure N] [--minimal] [--json] [--stl OUT]`: smooths one
// structure and prints the engine's report or one JSON object. With
// --minimal the smoothed surface is then refined to the minimal surface of
// its cell: its record follows the smoothing's (key "minimal_surface" and the
// mesh summary "minimal_mesh" in JSON), and the STL holds the refined mesh.
#include <ostream>
#include <string>
#include <vector>

namespace vgr_tools {

// Exit status 0 on success, 1 when the file cannot be read or the STL not written.
int run_smooth(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace vgr_tools
