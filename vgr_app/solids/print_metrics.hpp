#pragma once
// Figures for printing and simulation: the share of the window a solid fills
// (volume fraction) and its surface per window volume (specific surface),
// added to the solid records by every generator, and their texts for the
// result card and the Info page.
#include <optional>
#include <string>
#include <string_view>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// The volume of the fractional box [lower, upper] of the cell (the
// translated unit-cell window): |det M| x the product of the box's spans.
double window_volume_mm3(const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                         const FractionalBound& fractional_upper);

// Appends `volume_fraction` (volume / window volume) and
// `specific_surface_mm_inv` (area / window volume) to `record`; both are null
// when the window volume is not a positive finite number or the value is not
// finite. Keys already present are overwritten in place.
void append_print_metrics(vgr_v2::Record& record, double volume_mm3, double area_mm2, double window_volume_mm3);

// The record's `volume_fraction` as a percentage with 3 significant digits,
// "23.4%"; "—" when the key is missing or null.
std::string format_volume_fraction(const vgr_v2::Record& info);

// The surface per cell volume in the display unit, 6 significant digits:
// "0.412345 mm⁻¹"; "—" without an area or with a cell of no volume.
std::string format_specific_surface(std::optional<double> area_per_cell_mm2, const vgr_v2::CellMatrix& cell_matrix,
                                    std::string_view unit_key);

}  // namespace vgr_app
