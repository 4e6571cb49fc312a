#pragma once
// Display units for lengths, and the record of an edited unit cell.
// Every length inside the application is in millimetres; only display converts.
#include <array>
#include <string>
#include <string_view>

#include <QMetaType>

namespace vgr_app {

struct UnitDefinition {
  std::string_view key;
  std::string_view label;
  double millimetres_per_unit;
  std::string_view symbol;
};

inline constexpr std::array<UnitDefinition, 4> UNIT_DEFINITIONS{{
    {"mm", "Millimetres (mm)", 1.0, "mm"},
    {"m", "Metres (m)", 1000.0, "m"},
    {"um", "Micrometres (µm)", 0.001, "µm"},
    {"angstrom", "Angstroms (Å)", 1e-07, "Å"},
}};

struct UnitDecimalPlaces {
  std::string_view key;
  int decimals;
};

inline constexpr std::array<UnitDecimalPlaces, 4> UNIT_DECIMAL_PLACES{{
    {"mm", 4},
    {"m", 7},
    {"um", 1},
    {"angstrom", 0},
}};

// Decimals shown for lengths in the unit; 4 for an unknown key.
int length_decimal_places(std::string_view unit_key);
// Throw std::out_of_range for a key that is not in UNIT_DEFINITIONS.
double millimetres_per_unit(std::string_view unit_key);
std::string unit_symbol(std::string_view unit_key);

// Lengths in millimetres to lengths in the unit.
std::array<double, 3> lengths_for_display(const std::array<double, 3>& lengths_mm, std::string_view unit_key);
// A curvature in 1/mm to one in 1/unit.
double curvature_for_display(double curvature_per_mm, std::string_view unit_key);

// An edited (or imported) unit cell with the unit it is displayed in.
struct CellGeometryState {
  std::array<double, 3> lengths_mm{1.0, 1.0, 1.0};
  std::array<double, 3> angles_deg{90.0, 90.0, 90.0};
  std::string display_unit{"mm"};

  bool operator==(const CellGeometryState&) const = default;
};

}  // namespace vgr_app

Q_DECLARE_METATYPE(vgr_app::CellGeometryState)
