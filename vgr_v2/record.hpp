#pragma once
// Result records: keys exactly as documented for the producing operation, in
// that order; absent optional values are JSON null.
#include <nlohmann/json.hpp>

namespace vgr_v2 {
using Record = nlohmann::ordered_json;
}
