#pragma once
#include <array>
#include <vector>

#include "vgr_v2/types.hpp"

namespace vgr_v2 {

// Cell lengths (a, b, c) and angles (alpha, beta, gamma, degrees) to the cell
// matrix (a along x, b in the xy-plane). Throws LQXParseError with the
// engine's Russian messages for impossible cells.
CellMatrix cell_matrix_from_parameters(const std::array<double, 3>& lengths, const std::array<double, 3>& angles);

// Overload for callers holding an arbitrary number of values (the checks for
// "exactly three finite numbers" apply).
CellMatrix cell_matrix_from_parameters(const std::vector<double>& lengths, const std::vector<double>& angles);

}  // namespace vgr_v2
