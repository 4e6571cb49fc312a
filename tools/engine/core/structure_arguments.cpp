/*
 * Turns option text into checked numbers, smooths one chosen structure under a timer, and reports
 * failures of the algorithms. The number readers accept a text only when it is used up to its last
 * character and throw UsageError otherwise. Reading and smoothing build on the shared structure
 * options: a file that fails to read gives nullopt with its error record already printed, while
 * exceptions from the smoothing pass on to the caller.
 */
#include "tools/engine/core/structure_arguments.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "tools/engine/commands.hpp"
#include "tools/engine/json_output.hpp"
#include "vgr_app/documents/failure_trace.hpp"

namespace vgr_tools {

namespace {

// The comma-separated parts of a list of exactly three; UsageError otherwise.
std::vector<std::string> _three_parts(const std::string& text, const std::string& expected) {
  std::vector<std::string> parts;
  std::istringstream stream(text);
  std::string part;
  while (std::getline(stream, part, ',')) parts.push_back(part);
  // std::getline yields no empty part after a final comma, so "1,2,3," also splits into three
  // parts and has to be refused by its last character. An empty part in the middle, as in "1,,3",
  // passes here and fails when the part is read as a number.
  if (parts.size() != 3 || text.empty() || text.back() == ',') throw UsageError{expected};
  return parts;
}

// Walks the chain by recursion: rethrow_if_nested throws the cause held inside the exception,
// which is printed and then searched in turn. It returns quietly when nothing is nested, and that
// ends the walk.
void _print_causes(const std::exception& error) {
  try {
    std::rethrow_if_nested(error);
  } catch (const std::exception& cause) {
    std::cerr << "caused by: " << cause.what() << '\n';
    _print_causes(cause);
  } catch (...) {
    std::cerr << "caused by: unknown exception\n";
  }
}

}  // namespace

double parse_number(const std::string& command, const std::string& option, const std::string& text) {
  double number = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // std::from_chars stops at the first character it cannot use, so the end pointer must be
  // compared: "1.5mm" reads 1.5 and is still refused. Leading blanks and a leading "+" are refused
  // too.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw UsageError{command + ": " + option + " needs a number, got '" + text + "'"};
  }
  return number;
}

std::array<double, 3> parse_triple(const std::string& command, const std::string& option, const std::string& text) {
  const std::string expected = command + ": " + option + " needs three comma-separated finite numbers, got '" + text + "'";
  const auto parts = _three_parts(text, expected);
  std::array<double, 3> values{};
  for (std::size_t i = 0; i < 3; ++i) {
    values[i] = parse_number(command, option, parts[i]);
    // std::from_chars accepts "inf" and "nan" as doubles, so finiteness needs its own test.
    if (!std::isfinite(values[i])) throw UsageError{expected};
  }
  return values;
}

std::array<int, 3> parse_counts(const std::string& command, const std::string& option, const std::string& text,
                                int maximum) {
  const std::string expected = command + ": " + option + " needs three comma-separated integers from 1 to " +
                               std::to_string(maximum) + ", got '" + text + "'";
  const auto parts = _three_parts(text, expected);
  std::array<int, 3> counts{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& part = parts[i];
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), counts[i]);
    // An integer too large for int is reported through the error code, so it gets the same message
    // as one above the maximum.
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || counts[i] < 1 ||
        counts[i] > maximum) {
      throw UsageError{expected};
    }
  }
  return counts;
}

std::optional<SmoothedStructure> read_smoothed_structure(const StructureOptions& options, const std::string& command,
                                                         std::ostream& out) {
  std::optional<vgr_v2::Parser> parser = read_structure_file(options, out);
  if (!parser) return std::nullopt;
  std::optional<SmoothedStructure> result(SmoothedStructure{std::move(*parser), nullptr, 0.0});
  // The pointer is taken from the parser already stored in the result, because the local one has
  // been moved from. It refers into that parser and is usable only as long as the parser lives.
  result->surface = &chosen_structure(result->parser, options, command);
  const auto start = std::chrono::steady_clock::now();
  result->surface->smooth();
  result->smoothing_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

int report_failure(const StructureOptions& options, const std::string& path, const std::exception& error,
                   std::ostream& out) {
  if (options.json) {
    vgr_v2::Record record = error_record(path, error);
    // A wrapped failure is named by the type that was thrown, not the wrapper.
    if (record["kind"].get<std::string>().rfind("std::_Nested_exception<", 0) == 0) {
      record["kind"] = vgr_app::exception_type_name(error);
    }
    out << json_line(record) << '\n';
  } else {
    std::cerr << error.what() << '\n';
  }
  // Causes go to standard error in both modes, so the JSON output stays a single record.
  _print_causes(error);
  return 1;
}

}  // namespace vgr_tools
