#pragma once
// `nurbs FILE [--structure N] [--translation A,B,C] [--step OUT] [--json]`:
// smooths one structure, fits the NURBS Surface of its centred-cell
// midsurface, tiles it over A x B x C cells when asked, prints the info record
// and writes the open surface to STEP.
#include <ostream>
#include <string>
#include <vector>

namespace vgr_tools {

// Exit status 0 on success, 1 when the file cannot be read, the surface not
// fitted or the STEP file not written.
int run_nurbs(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace vgr_tools
