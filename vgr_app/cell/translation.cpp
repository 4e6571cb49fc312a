/*
 * Turns cell counts and a phase offset into the positions of output cells and of the source copies
 * that fill them. Positions are worked out per axis, multiplied out into rows of three and, for
 * the Cartesian variants, taken through the cell matrix. The output box follows from the counts
 * and the centring alone; the offset moves only the source copies.
 */
#include "vgr_app/cell/translation.hpp"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "vgr_v2/number_format.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {

namespace {

// The lattice positions of one axis: 0 .. count - 1, centred on 0 when asked.
std::vector<double> _lattice_axis(int count, bool centered) {
  // Callers read front() and back() of the result, so an empty axis must not get through.
  if (count < 1) throw std::invalid_argument("Cell counts must be at least 1.");
  std::vector<double> axis;
  axis.reserve(static_cast<std::size_t>(count));
  // Three centred cells sit at -1, 0 and 1, two at -0.5 and 0.5.
  const double shift = centered ? (count - 1) / 2.0 : 0.0;
  for (int i = 0; i < count; ++i) axis.push_back(i - shift);
  return axis;
}

// All combinations of the three axes, the first axis slowest.
vgr_v2::Points _combinations(const std::array<std::vector<double>, 3>& axes) {
  const auto rows = static_cast<Eigen::Index>(axes[0].size() * axes[1].size() * axes[2].size());
  vgr_v2::Points points(rows, 3);
  Eigen::Index row = 0;
  for (double a : axes[0]) {
    for (double b : axes[1]) {
      for (double c : axes[2]) {
        points.row(row++) << a, b, c;
      }
    }
  }
  return points;
}

vgr_v2::Points _times_cell(const vgr_v2::Points& fractional, const Eigen::MatrixXd& cell_matrix) {
  if (cell_matrix.rows() != 3 || cell_matrix.cols() != 3) {
    throw std::invalid_argument("The cell matrix must have shape (3, 3).");
  }
  return fractional * cell_matrix;
}

}  // namespace

std::int64_t TranslationState::instance_count() const {
  // The cast comes first so that the whole product is computed in 64 bits.
  return static_cast<std::int64_t>(counts[0]) * counts[1] * counts[2];
}

std::array<double, 3> TranslationState::effective_offset() const {
  std::array<double, 3> folded{};
  for (std::size_t i = 0; i < 3; ++i) {
    // An offset of 0.75 becomes 0.25 - 0.5 = -0.25, and 0.5 becomes -0.5.
    const double value = vgr_v2::floor_mod1(offset[i] + 0.5) - 0.5;
    // A tiny positive remainder would make _source_axes add a copy that barely reaches into the
    // box.
    folded[i] = std::abs(value) <= 1e-12 ? 0.0 : value;
  }
  return folded;
}

// Offsets by whole cells count as identity because they fold to zero. The centring need not be
// tested, as a single cell sits at 0 either way.
bool TranslationState::is_identity() const {
  if (counts != std::array<int, 3>{1, 1, 1}) return false;
  for (double component : effective_offset()) {
    if (std::abs(component) > 1e-8) return false;
  }
  return true;
}

vgr_v2::Points TranslationState::lattice_fractional_origins() const {
  return _combinations({_lattice_axis(counts[0], centered), _lattice_axis(counts[1], centered),
                        _lattice_axis(counts[2], centered)});
}

// Cells reach half a unit beyond their centres, so two centred cells span -1 to 1.
std::pair<vgr_v2::Point, vgr_v2::Point> TranslationState::fractional_bounds() const {
  vgr_v2::Point lower;
  vgr_v2::Point upper;
  for (int i = 0; i < 3; ++i) {
    const auto axis = _lattice_axis(counts[static_cast<std::size_t>(i)], centered);
    lower[i] = axis.front() - 0.5;
    upper[i] = axis.back() + 0.5;
  }
  return {lower, upper};
}

namespace {

// Per axis, the source copy positions a + k + p for the integers k with
// floor(-p - 1) < k < ceil(n - p): anchor a, count n, phase p.
std::array<std::vector<double>, 3> _source_axes(const TranslationState& state) {
  const auto phase = state.effective_offset();
  std::array<std::vector<double>, 3> axes;
  for (std::size_t i = 0; i < 3; ++i) {
    const double anchor = _lattice_axis(state.counts[i], state.centered).front();
    const double p = phase[i];
    // With n = 2 and p = 0.25, k runs from -1 to 1: three copies, centred at -1.25, -0.25 and
    // 0.75, cover the box from -1 to 1. With p = 0 it runs from 0 to 1, because copies that only
    // touch the box are left out.
    const auto first = static_cast<long long>(std::floor(-p - 1.0)) + 1;
    const auto last = static_cast<long long>(std::ceil(state.counts[i] - p)) - 1;
    for (long long k = first; k <= last; ++k) axes[i].push_back(anchor + static_cast<double>(k) + p);
  }
  return axes;
}

}  // namespace

vgr_v2::Points TranslationState::fractional_origins() const { return _combinations(_source_axes(*this)); }

// Multiplies the axis lengths, so the points themselves need not be built.
std::int64_t TranslationState::periodic_source_count() const {
  const auto axes = _source_axes(*this);
  return static_cast<std::int64_t>(axes[0].size() * axes[1].size() * axes[2].size());
}

vgr_v2::Points TranslationState::cartesian_origins(const Eigen::MatrixXd& cell_matrix) const {
  return _times_cell(fractional_origins(), cell_matrix);
}

vgr_v2::Points TranslationState::lattice_cartesian_origins(const Eigen::MatrixXd& cell_matrix) const {
  return _times_cell(lattice_fractional_origins(), cell_matrix);
}

std::string _format_bytes(double bytes) { return vgr_v2::format_bytes(bytes); }

}  // namespace vgr_app
