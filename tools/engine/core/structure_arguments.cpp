#include "tools/engine/core/structure_arguments.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>

#include "tools/engine/commands.hpp"
#include "tools/engine/json_output.hpp"
#include "vgr_app/documents/failure_trace.hpp"

namespace vgr_tools {

StructureArguments::StructureArguments(std::string command, const std::vector<std::string>& arguments)
    : command_(std::move(command)), arguments_(arguments) {}

const std::string& StructureArguments::value(const std::string& option) {
  if (index_ + 1 >= arguments_.size()) fail(option + " needs a value");
  return arguments_[++index_];
}

void StructureArguments::fail(const std::string& message) const { throw UsageError{command_ + ": " + message}; }

long StructureArguments::parse_structure(const std::string& text) const {
  long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1) {
    fail("--structure needs a positive integer, got '" + text + "'");
  }
  return number;
}

double StructureArguments::parse_number(const std::string& option, const std::string& text) const {
  double number = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    fail(option + " needs a number, got '" + text + "'");
  }
  return number;
}

std::array<double, 3> StructureArguments::parse_triple(const std::string& option, const std::string& text) const {
  std::array<double, 3> values{};
  std::istringstream parts(text);
  std::string part;
  std::size_t count = 0;
  while (std::getline(parts, part, ',')) {
    if (count == 3) fail(option + " needs three comma-separated numbers, got '" + text + "'");
    values[count++] = parse_number(option, part);
  }
  if (count != 3 || text.back() == ',') fail(option + " needs three comma-separated numbers, got '" + text + "'");
  for (const double value : values) {
    if (!std::isfinite(value)) fail(option + " needs finite numbers, got '" + text + "'");
  }
  return values;
}

std::array<int, 3> StructureArguments::parse_counts(const std::string& option, const std::string& text,
                                                    int maximum) const {
  const std::string expected = option + " needs three comma-separated integers from 1 to " +
                               std::to_string(maximum) + ", got '" + text + "'";
  std::array<int, 3> counts{};
  std::istringstream parts(text);
  std::string part;
  std::size_t count = 0;
  while (std::getline(parts, part, ',')) {
    int value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (count == 3 || part.empty() || error != std::errc() || end != part.data() + part.size() || value < 1 ||
        value > maximum) {
      fail(expected);
    }
    counts[count++] = value;
  }
  if (count != 3 || text.back() == ',') fail(expected);
  return counts;
}

SmoothedStructure read_smoothed_structure(const StructureArguments& arguments) {
  SmoothedStructure result;
  result.parser.emplace(*arguments.file);
  const auto count = static_cast<long>(result.parser->surfaces.size());
  if (arguments.structure > count) {
    arguments.fail("--structure " + std::to_string(arguments.structure) + " is out of range (the file has " +
                   std::to_string(count) + ")");
  }
  result.surface = &result.parser->surfaces[static_cast<std::size_t>(arguments.structure - 1)];
  const auto start = std::chrono::steady_clock::now();
  result.surface->smooth();
  result.smoothing_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

namespace {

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

int report_failure(const StructureArguments& arguments, const std::string& path, const std::exception& error,
                   std::ostream& out) {
  if (arguments.json) {
    vgr_v2::Record record = error_record(path, error);
    // A wrapped failure is named by the type that was thrown, not the wrapper.
    if (record["kind"].get<std::string>().rfind("std::_Nested_exception<", 0) == 0) {
      record["kind"] = vgr_app::exception_type_name(error);
    }
    out << json_line(record) << '\n';
  } else {
    std::cerr << error.what() << '\n';
  }
  _print_causes(error);
  return 1;
}

}  // namespace vgr_tools
