#pragma once
// What the solid commands share: reading their options, reading and
// smoothing the chosen structure as the application does, and reporting a
// failure.
#include <array>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "vgr_v2/parser.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_tools {

// Walks a command's arguments: FILE, "--structure N" and "--json" are read
// here; `take` hands every other option to the command.
class StructureArguments {
 public:
  StructureArguments(std::string command, const std::vector<std::string>& arguments);

  // Calls `option(name)` for every option other than --structure and
  // --json; it returns false for an option it does not know. Then checks
  // that exactly one FILE was given.
  template <typename Option>
  void read(Option option) {
    for (index_ = 0; index_ < arguments_.size(); ++index_) {
      const std::string& argument = arguments_[index_];
      if (argument == "--json") {
        json = true;
      } else if (argument == "--structure") {
        structure = parse_structure(value(argument));
      } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
        if (!option(argument)) fail("unknown option '" + argument + "'");
      } else if (file) {
        fail("only one FILE is accepted");
      } else {
        file = argument;
      }
    }
    if (!file) fail("a FILE is required");
  }

  // The value after the current option.
  const std::string& value(const std::string& option);
  // Throws UsageError "<command>: <message>".
  [[noreturn]] void fail(const std::string& message) const;

  double parse_number(const std::string& option, const std::string& text) const;
  // "A,B,C" as three finite numbers.
  std::array<double, 3> parse_triple(const std::string& option, const std::string& text) const;
  // "A,B,C" as three integers from 1 to `maximum`.
  std::array<int, 3> parse_counts(const std::string& option, const std::string& text, int maximum) const;

  std::optional<std::string> file;
  long structure = 1;
  bool json = false;

 private:
  long parse_structure(const std::string& text) const;

  std::string command_;
  const std::vector<std::string>& arguments_;
  std::size_t index_ = 0;
};

struct SmoothedStructure {
  std::optional<vgr_v2::Parser> parser;
  vgr_v2::TPS* surface = nullptr;
  double smoothing_seconds = 0.0;
};

// Reads the file and smooths the structure (1-based) with the application's
// smoothing. Reading failures propagate; a structure number beyond the
// file's structures is a usage error.
SmoothedStructure read_smoothed_structure(const StructureArguments& arguments);

// Reports a failure and returns exit status 1: with --json one error record
// {"path", "error", "kind"} on `out`, else the message on standard error;
// nested causes follow as "caused by: ..." lines on standard error.
int report_failure(const StructureArguments& arguments, const std::string& path, const std::exception& error,
                   std::ostream& out);

}  // namespace vgr_tools
