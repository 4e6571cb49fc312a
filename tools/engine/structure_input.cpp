/*
 * Reads the structure number, the file and the chosen structure as separate steps, throwing
 * UsageError for bad arguments but printing a record for an unreadable file.
 */
#include "tools/engine/structure_input.hpp"

#include <charconv>

#include "tools/engine/commands.hpp"
#include "tools/engine/json_output.hpp"

namespace vgr_tools {

long parse_structure_number(const std::string& value, const std::string& command) {
  long number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // Text left over, as in "2x", and values too large for long are refused along with zero and
  // negatives.
  if (error != std::errc() || end != value.data() + value.size() || number < 1) {
    throw UsageError{command + ": --structure needs a positive integer, got '" + value + "'"};
  }
  return number;
}

bool read_or_report(const std::string& file, std::optional<vgr_v2::Parser>& parser, std::ostream& out) {
  try {
    parser.emplace(file);
    return true;
  } catch (const std::exception& error) {
    out << json_line(error_record(file, error)) << '\n';
    return false;
  }
}

vgr_v2::TPS& chosen_structure(vgr_v2::Parser& parser, long number, const std::string& command) {
  const auto count = static_cast<long>(parser.surfaces.size());
  if (number > count) {
    throw UsageError{command + ": --structure " + std::to_string(number) + " is out of range (the file has " +
                     std::to_string(count) + ")"};
  }
  // Only the upper limit is tested here; the number must already be at least 1, as
  // parse_structure_number ensures.
  return parser.surfaces[static_cast<std::size_t>(number - 1)];
}

}  // namespace vgr_tools
