#pragma once
// Engine internals of the LQX reader.
#include <array>
#include <cstdint>
#include <string>

namespace vgr_v2 {

// Reads three decimal numbers of a data line; `label` names them in messages.
std::array<double, 3> _parse_vector(const std::string& line, std::int64_t line_number, const std::string& label);

}  // namespace vgr_v2
