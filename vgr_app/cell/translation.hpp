#pragma once
// The non-destructive tiling and periodic phase shift of a one-cell surface:
// an array of output cells (the fixed output box) and the periodic source
// copies that fill it once the surface is shifted.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include <Eigen/Core>
#include <QMetaType>

#include "vgr_v2/types.hpp"

namespace vgr_app {

// The largest number of output cells the translation panel lets the user apply.
inline constexpr std::int64_t MAX_PREVIEW_INSTANCES = 1000;

struct TranslationState {
  std::array<int, 3> counts{1, 1, 1};
  // Phase offset in fractions of the cell vectors a, b, c.
  std::array<double, 3> offset{0.0, 0.0, 0.0};
  // true: the array is centred on the origin; false: the first output cell is.
  bool centered{true};

  bool operator==(const TranslationState&) const = default;

  std::int64_t instance_count() const;
  // Each component folded into [-0.5, 0.5).
  std::array<double, 3> effective_offset() const;
  bool is_identity() const;

  // Output cell centres, A slowest and C fastest.
  vgr_v2::Points lattice_fractional_origins() const;
  // The output box as (lower, upper) fractional corners.
  std::pair<vgr_v2::Point, vgr_v2::Point> fractional_bounds() const;
  // Positions of the periodic source copies whose cell overlaps the output box
  // in more than a boundary, A slowest and C fastest.
  vgr_v2::Points fractional_origins() const;
  std::int64_t periodic_source_count() const;

  // The origin sets times the cell matrix (rows = cell vectors); a matrix that
  // is not 3 x 3 throws std::invalid_argument.
  vgr_v2::Points cartesian_origins(const Eigen::MatrixXd& cell_matrix) const;
  vgr_v2::Points lattice_cartesian_origins(const Eigen::MatrixXd& cell_matrix) const;
};

// Byte counts in B, KiB, MiB, GiB, TiB ("1023 B", "1.5 KiB").
std::string _format_bytes(double bytes);

}  // namespace vgr_app

Q_DECLARE_METATYPE(vgr_app::TranslationState)
