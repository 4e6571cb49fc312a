#pragma once
// `patches FILE [--structure N] [--json]`: smooths one structure, builds the
// ring patch atlas of its centred-cell midsurface, its boundary chains and
// fitted boundary edges, and prints a summary.
#include <ostream>
#include <string>
#include <vector>

namespace vgr_tools {

// Exit status 0 on success, 1 when the file cannot be read or the atlas not built.
int run_patches(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace vgr_tools
