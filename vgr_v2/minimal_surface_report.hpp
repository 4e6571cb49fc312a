#pragma once
// The engine's plain-text report of a minimal-surface refinement, in Russian.
#include <string>

#include "vgr_v2/record.hpp"

namespace vgr_v2 {

// Lines of the report of a refinement record, joined by line feeds without
// a final one; missing keys count as 0.
std::string format_minimal_surface_report(const Record& record);

}  // namespace vgr_v2
