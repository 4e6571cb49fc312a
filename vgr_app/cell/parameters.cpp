/*
 * Looks up display units in constant tables and converts millimetre values with the factor found
 * there.
 */
#include "vgr_app/cell/parameters.hpp"

#include <stdexcept>

namespace vgr_app {

namespace {

// The returned reference stays valid because it points into the constant table.
const UnitDefinition& _unit_definition(std::string_view unit_key) {
  for (const auto& unit : UNIT_DEFINITIONS) {
    if (unit.key == unit_key) return unit;
  }
  throw std::out_of_range("Unknown display unit: " + std::string(unit_key));
}

}  // namespace

int length_decimal_places(std::string_view unit_key) {
  for (const auto& entry : UNIT_DECIMAL_PLACES) {
    if (entry.key == unit_key) return entry.decimals;
  }
  return 4;
}

double millimetres_per_unit(std::string_view unit_key) { return _unit_definition(unit_key).millimetres_per_unit; }

std::string unit_symbol(std::string_view unit_key) { return std::string(_unit_definition(unit_key).symbol); }

// Divides by the millimetres in one unit: 2500 mm shown in "m" is 2500 / 1000 = 2.5.
std::array<double, 3> lengths_for_display(const std::array<double, 3>& lengths_mm, std::string_view unit_key) {
  const double factor = millimetres_per_unit(unit_key);
  return {lengths_mm[0] / factor, lengths_mm[1] / factor, lengths_mm[2] / factor};
}

// Multiplies, because the length is in the denominator: 0.002 per mm is 2 per m.
double curvature_for_display(double curvature_per_mm, std::string_view unit_key) {
  return curvature_per_mm * millimetres_per_unit(unit_key);
}

}  // namespace vgr_app
