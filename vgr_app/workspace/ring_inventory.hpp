#pragma once
// The rings of the unit cell counted per ring type (size and LQX type label).
#include <cstdint>
#include <string>
#include <vector>

namespace vgr_v2 {
class TPS;
}

namespace vgr_app {

struct RingInventoryRow {
  std::string type;     // size followed by the LQX type label: "6a"
  std::string tooltip;  // "6-membered ring, LQX type a"
  std::string count;    // with thousands separators
};

struct RingInventory {
  std::string total;  // "4 rings"; empty when the surface has no rings
  std::vector<RingInventoryRow> rows;  // by size, then by type label
};

RingInventory ring_inventory(const vgr_v2::TPS& surface);

}  // namespace vgr_app
