#pragma once
// The readable name of a C++ type, for failure reports.
#include <string>
#include <typeinfo>

namespace vgr_v2 {

// The demangled name of `type` (as the compiler spells it, "std::bad_alloc");
// the mangled name when it cannot be demangled.
std::string demangled_type_name(const std::type_info& type);

}  // namespace vgr_v2
