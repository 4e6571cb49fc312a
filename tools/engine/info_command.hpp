#pragma once
// `info FILE...`: one JSON line per file with what the engine reads from it.
#include <ostream>
#include <string>
#include <vector>

#include "vgr_v2/record.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_tools {

// Exit status 0 when every file was read, 1 when any failed.
int run_info(const std::vector<std::string>& files, std::ostream& out);

// The summary of one surface as printed by `info`.
vgr_v2::Record surface_info(const vgr_v2::TPS& surface);

}  // namespace vgr_tools
