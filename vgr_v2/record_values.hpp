#pragma once
// Reading the values of result records as the reports show them.
#include <cmath>
#include <cstdint>
#include <string>

#include "vgr_v2/number_format.hpp"
#include "vgr_v2/record.hpp"

namespace vgr_v2 {

// The value of `key` in an object record, or nullptr when the record is no
// object or the value is missing or null.
inline const Record* record_value(const Record& record, const char* key) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return nullptr;
  return &*it;
}

// Step counts and sizes as plain integers; a missing value is 0 and a
// non-integral one is shown as it reads back.
inline std::string record_integer_text(const Record* value) {
  if (!value || !value->is_number()) return "0";
  if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
  const double x = value->get<double>();
  if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 9.0e18) {
    return std::to_string(static_cast<std::int64_t>(x));
  }
  return format_repr(x);
}

}  // namespace vgr_v2
