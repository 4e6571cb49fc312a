/*
 * Counts the rings of a surface in a map keyed by size and label, then turns each entry into
 * display strings. A surface without rings yields an empty total and no rows.
 */
#include "vgr_app/workspace/ring_inventory.hpp"

#include <map>
#include <utility>

#include "vgr_v2/number_format.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_app {
namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace

RingInventory ring_inventory(const vgr_v2::TPS& surface) {
  RingInventory inventory;
  const auto& sizes = surface.ring_sizes;
  if (sizes.empty()) return inventory;
  // Keyed by (size, label): the map's order is the rows' order.
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> counts;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // The label list may be shorter than the size list; a ring beyond its end counts as
    // unlabelled.
    const std::string suffix = i < surface.ring_types.size() ? trimmed(surface.ring_types[i]) : std::string();
    // Sizes 6, 12, 6 with labels " a", "", "a" give 6a twice and 12 once; sizes compare as
    // numbers, so 6 comes before 12.
    ++counts[{sizes[i], suffix}];
  }
  const auto ring_count = static_cast<std::int64_t>(sizes.size());
  inventory.total = vgr_v2::format_count(ring_count) + (ring_count == 1 ? " ring" : " rings");
  for (const auto& [type, count] : counts) {
    const std::string size = std::to_string(type.first);
    RingInventoryRow row;
    row.type = size + type.second;
    row.tooltip = size + "-membered ring" + (type.second.empty() ? "" : ", LQX type " + type.second);
    row.count = vgr_v2::format_count(count);
    inventory.rows.push_back(std::move(row));
  }
  return inventory;
}

}  // namespace vgr_app
