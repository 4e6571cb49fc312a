/*
 * Writes records as single-line JSON and turns exceptions into error records. A recursive writer
 * handles objects, arrays and doubles itself to control separators and number form, and leaves the
 * other values to the record library's own dump.
 */
#include "tools/engine/json_output.hpp"

#include <cmath>
#include <new>
#include <typeinfo>

#include "vgr_v2/errors.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/type_name.hpp"

namespace vgr_tools {
namespace {

// Shortest round-trip digits; a ".0" keeps integral doubles recognisable as
// floating-point numbers to JSON readers.
std::string double_text(double value) {
  // JSON has no notation for NaN or infinity, so both become null.
  if (!std::isfinite(value)) return "null";
  std::string text = vgr_v2::format_repr(value);
  // A text without a point or exponent, such as "3", becomes "3.0"; "0.5" stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

void write(std::string& out, const vgr_v2::Record& value) {
  using Type = vgr_v2::Record::value_t;
  switch (value.type()) {
    case Type::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ", ";
        first = false;
        // The key is wrapped in a record so that it takes the string path below and is quoted and
        // escaped like any other string.
        write(out, vgr_v2::Record(key));
        out += ": ";
        write(out, item);
      }
      out += '}';
      break;
    }
    case Type::array: {
      out += '[';
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ", ";
        write(out, value[i]);
      }
      out += ']';
      break;
    }
    case Type::number_float:
      out += double_text(value.get<double>());
      break;
    default:
      // Strings keep their UTF-8; bytes that are not UTF-8 (a path given on
      // the command line) become U+FFFD instead of failing the output.
      out += value.dump(-1, ' ', false, vgr_v2::Record::error_handler_t::replace);
      break;
  }
}

}  // namespace

std::string json_line(const vgr_v2::Record& record) {
  std::string out;
  write(out, record);
  return out;
}

// The casts also match derived types, so a nested wrapper that inherits from one of these two
// errors still gets the short name. Other exceptions are named by their dynamic type, wrapper
// included.
std::string exception_kind(const std::exception& error) {
  if (dynamic_cast<const vgr_v2::LQXParseError*>(&error)) return "LQXParseError";
  if (dynamic_cast<const vgr_v2::FileNotFoundError*>(&error)) return "FileNotFoundError";
  return vgr_v2::demangled_type_name(typeid(error));
}

std::string error_message(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "not enough memory for this input (std::bad_alloc)";
  return error.what();
}

vgr_v2::Record error_record(const std::string& path, const std::exception& error) {
  vgr_v2::Record record;
  record["path"] = path;
  record["error"] = error_message(error);
  record["kind"] = exception_kind(error);
  return record;
}

}  // namespace vgr_tools
