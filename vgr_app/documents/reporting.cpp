#include "vgr_app/documents/reporting.hpp"

namespace vgr_app {

std::string stop_reason_text(std::string_view reason) {
  if (reason.empty()) return "not specified";
  for (const ReasonText& entry : STOP_REASONS) {
    if (entry.key == reason) return std::string(entry.text);
  }
  return std::string(reason);
}

}  // namespace vgr_app
