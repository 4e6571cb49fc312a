#pragma once
// `formula FILE [--structure N] [--quality compact|balanced|detailed]
// [--wl OUT] [--include-mesh] [--json]`: smooths one structure, fits its
// periodic Fourier formula and prints the model's report; optionally writes
// the Wolfram Language file.
#include <ostream>
#include <string>
#include <vector>

namespace vgr_tools {

// Exit status 0 on success, 1 when the file cannot be read, the fit fails or
// the .wl file cannot be written.
int run_formula(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace vgr_tools
