#pragma once
// The engine's plain-text smoothing report, in Russian.
#include <optional>
#include <string>

#include "vgr_v2/record.hpp"

namespace vgr_v2 {

// Lines of the report of a `smoothing_info` record, joined by line feeds
// without a final one. Missing keys count as 0 or false; the time line is
// present only when `elapsed_seconds` is given.
std::string format_smoothing_report(const Record& info, std::optional<double> elapsed_seconds = std::nullopt);

}  // namespace vgr_v2
