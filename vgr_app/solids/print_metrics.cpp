/*
 * Divides a solid's volume and area by the volume of the window it was built in, stores both
 * ratios in a record and turns such ratios into display text. One helper does each division, so a
 * ratio without meaning becomes null in the record and a dash in the text, not an infinity.
 */
#include "vgr_app/solids/print_metrics.hpp"

#include <Eigen/LU>
#include <cmath>

#include "vgr_app/cell/parameters.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {
namespace {

const char* const NO_VALUE = "\u2014";

// value / window, or null when either makes the ratio meaningless.
vgr_v2::Record _per_window(double value, double window_volume_mm3) {
  if (!std::isfinite(window_volume_mm3) || window_volume_mm3 <= 0.0) return nullptr;
  const double ratio = value / window_volume_mm3;
  // Finite inputs can still overflow when the window is tiny, and a NaN value passes through the
  // division and ends here.
  if (!std::isfinite(ratio)) return nullptr;
  return ratio;
}

}  // namespace

double window_volume_mm3(const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                         const FractionalBound& fractional_upper) {
  // The determinant is negative for a left-handed cell, hence the absolute value. A 10 x 10 x 10
  // cell with bounds -0.5 to 0.5 gives 1000 x 1 x 1 x 1 = 1000.
  double volume = std::abs(cell_matrix.determinant());
  for (int axis = 0; axis < 3; ++axis) volume *= std::abs(fractional_upper[axis] - fractional_lower[axis]);
  return volume;
}

void append_print_metrics(vgr_v2::Record& record, double volume_mm3, double area_mm2, double window_volume_mm3) {
  record["volume_fraction"] = _per_window(volume_mm3, window_volume_mm3);
  record["specific_surface_mm_inv"] = _per_window(area_mm2, window_volume_mm3);
}

std::string format_volume_fraction(const vgr_v2::Record& info) {
  if (!info.is_object()) return NO_VALUE;
  const auto found = info.find("volume_fraction");
  if (found == info.end() || !found->is_number()) return NO_VALUE;
  return vgr_v2::format_general(100.0 * found->get<double>(), 3) + "%";
}

std::string format_specific_surface(std::optional<double> area_per_cell_mm2, const vgr_v2::CellMatrix& cell_matrix,
                                    std::string_view unit_key) {
  if (!area_per_cell_mm2) return NO_VALUE;
  const vgr_v2::Record per_mm =
      _per_window(*area_per_cell_mm2, window_volume_mm3(cell_matrix, CELL_LOWER, CELL_UPPER));
  if (per_mm.is_null()) return NO_VALUE;
  // An area per volume converts like any reciprocal length.
  return vgr_v2::format_general(curvature_for_display(per_mm.get<double>(), unit_key), 6) + " " +
         unit_symbol(unit_key) + "\u207B\u00B9";
}

}  // namespace vgr_app
