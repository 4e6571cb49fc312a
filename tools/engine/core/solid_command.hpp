#pragma once
// `solid FILE [--structure N] (--thickness MM | --volume-fraction F)
// [--method KEY] [--inversion] [--translation A,B,C] [--offset U,V,W]
// [--stl OUT] [--json]`: smooths one structure and builds its solid over the
// translation as the thickness job does (with --volume-fraction at the
// thickness the search finds); prints the generator's record.
#include <ostream>
#include <string>
#include <vector>

namespace vgr_tools {

// Exit status 0 on success, 1 when reading, generation or writing fails.
int run_solid(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace vgr_tools
