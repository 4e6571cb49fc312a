#include "vgr_v2/unit_cell.hpp"

#include <cmath>
#include <numbers>

#include <Eigen/LU>

#include "vgr_v2/errors.hpp"

namespace vgr_v2 {
namespace {

bool three_finite(const std::vector<double>& values) {
  if (values.size() != 3) return false;
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Degrees to radians with the usual constant factor (as math libraries'
// radians() do), so the matrix agrees with other programs to the last bit.
constexpr double RADIANS_PER_DEGREE = std::numbers::pi / 180.0;

// A right angle gives exactly 0 and 1 so that rectangular cells come out
// exactly diagonal (cos(pi / 2) is 6.1e-17 in floating point).
double cos_degrees(double degrees) { return degrees == 90.0 ? 0.0 : std::cos(degrees * RADIANS_PER_DEGREE); }
double sin_degrees(double degrees) { return degrees == 90.0 ? 1.0 : std::sin(degrees * RADIANS_PER_DEGREE); }

// Largest V2 that still counts as a flat (degenerate) cell: the tolerance of
// the impossible-cell check on the other side of zero.
constexpr double FLAT_CELL_TOLERANCE = 256.0 * EPS;

}  // namespace

CellMatrix cell_matrix_from_parameters(const std::array<double, 3>& lengths, const std::array<double, 3>& angles) {
  return cell_matrix_from_parameters(std::vector<double>(lengths.begin(), lengths.end()),
                                     std::vector<double>(angles.begin(), angles.end()));
}

CellMatrix cell_matrix_from_parameters(const std::vector<double>& lengths, const std::vector<double>& angles) {
  if (!three_finite(lengths)) throw LQXParseError("Параметры a, b, c должны содержать три числа.");
  if (!three_finite(angles)) throw LQXParseError("Параметры alpha, beta, gamma должны содержать три числа.");
  for (double length : lengths) {
    if (length <= 0.0) throw LQXParseError("Длины векторов ячейки должны быть положительными.");
  }
  for (double angle : angles) {
    if (angle <= 0.0 || angle >= 180.0) {
      throw LQXParseError("Углы ячейки должны лежать строго между 0 и 180 градусами.");
    }
  }
  const double a = lengths[0], b = lengths[1], c = lengths[2];
  const double cos_alpha = cos_degrees(angles[0]);
  const double cos_beta = cos_degrees(angles[1]);
  const double cos_gamma = cos_degrees(angles[2]);
  const double sin_gamma = sin_degrees(angles[2]);
  if (std::fabs(sin_gamma) <= 64.0 * EPS) throw LQXParseError("Угол gamma задаёт вырожденную ячейку.");

  double v2 = 1.0 + 2.0 * cos_alpha * cos_beta * cos_gamma - cos_alpha * cos_alpha - cos_beta * cos_beta -
              cos_gamma * cos_gamma;
  if (v2 < -256.0 * EPS) throw LQXParseError("Длины и углы задают невозможную кристаллографическую ячейку.");
  if (v2 < 0.0) v2 = 0.0;  // rounding noise of a flat cell; the flatness check below rejects it

  CellMatrix m;
  m << a, 0.0, 0.0,                       //
      b * cos_gamma, b * sin_gamma, 0.0,  //
      c * cos_beta, c * (cos_alpha - cos_beta * cos_gamma) / sin_gamma, c * std::sqrt(v2) / sin_gamma;
  // V2 is the squared volume of the cell with unit edges, so it judges
  // flatness relative to the cell's size. An exactly flat cell (angles
  // 120/120/120, or alpha = beta + gamma) leaves rounding noise of a few eps
  // in V2 whose square root (~3e-8) would pass the absolute check alone.
  if (v2 <= FLAT_CELL_TOLERANCE || std::fabs(m.determinant()) <= 256.0 * EPS * std::fmax(1.0, a * b * c)) {
    throw LQXParseError("Матрица ячейки вырождена.");
  }
  return m;
}

}  // namespace vgr_v2
