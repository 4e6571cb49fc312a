#pragma once
// What the solid commands share beyond the structure options: reading their
// numbers, smoothing the chosen structure as the application does, and
// reporting a failure of the algorithms.
#include <array>
#include <exception>
#include <optional>
#include <ostream>
#include <string>

#include "tools/engine/structure_options.hpp"
#include "vgr_v2/parser.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_tools {

// A number of the command line; UsageError "<command>: ..." otherwise.
double parse_number(const std::string& command, const std::string& option, const std::string& text);
// "A,B,C" as three finite numbers.
std::array<double, 3> parse_triple(const std::string& command, const std::string& option, const std::string& text);
// "A,B,C" as three integers from 1 to `maximum`.
std::array<int, 3> parse_counts(const std::string& command, const std::string& option, const std::string& text,
                                int maximum);

struct SmoothedStructure {
  vgr_v2::Parser parser;
  vgr_v2::TPS* surface = nullptr;
  double smoothing_seconds = 0.0;
};

// Reads the file (a reading failure prints its error record and gives
// nullopt) and smooths the structure with the application's smoothing; a
// structure number beyond the file's is a usage error.
std::optional<SmoothedStructure> read_smoothed_structure(const StructureOptions& options, const std::string& command,
                                                         std::ostream& out);

// Reports a failure and returns exit status 1: with --json one error record
// {"path", "error", "kind"} on `out`, else the message on standard error;
// nested causes follow as "caused by: ..." lines on standard error.
int report_failure(const StructureOptions& options, const std::string& path, const std::exception& error,
                   std::ostream& out);

}  // namespace vgr_tools
