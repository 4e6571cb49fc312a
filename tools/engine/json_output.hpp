#pragma once
// JSON text of the engine tool: one line per record, UTF-8 left unescaped,
// doubles in their shortest round-trip form.
#include <exception>
#include <string>

#include "vgr_v2/record.hpp"

namespace vgr_tools {

// One line without the line feed; separators ", " and ": ".
std::string json_line(const vgr_v2::Record& record);

// The error record's "kind": "LQXParseError", "FileNotFoundError", or the
// exception's demangled type name.
std::string exception_kind(const std::exception& error);

// The failure's message for the user: the exception's text, except that
// running out of memory says so in words.
std::string error_message(const std::exception& error);

// {"path": path, "error": message, "kind": kind}.
vgr_v2::Record error_record(const std::string& path, const std::exception& error);

}  // namespace vgr_tools
