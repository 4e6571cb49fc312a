#pragma once
// The periodic Fourier formula of a smoothed surface: a truncated Fourier
// series F in the cell's fractional coordinates, fitted by penalised least
// squares to points on the surface and offset to both sides along its
// normals, so that F approximates a signed distance in millimetres whose zero
// set is the surface. F is exactly 1-periodic on every fractional axis.
#include <Eigen/Core>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "vgr_app/documents/interrupted.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

struct QualityProfile {
  std::string_view key;
  std::string_view label;
  int maximum_order;
  std::int64_t maximum_samples;
  std::string_view description;
};

inline constexpr std::array<QualityProfile, 3> QUALITY_PROFILES{{
    {"compact", "Compact", 2, 1200, "Small formula for quick Mathematica evaluation."},
    {"balanced", "Balanced", 3, 2400, "Recommended balance of detail, size, and fitting time."},
    {"detailed", "Detailed", 4, 4000, "More harmonics for complex surfaces; slower to fit and plot."},
}};

// The profile of a quality key; an unknown key gives "balanced".
const QualityProfile& quality_profile(std::string_view key);

struct FourierFormulaSettings {
  std::string quality = "balanced";
  // Used by the export: the file carries the smoothed mesh for comparison.
  bool include_reference_mesh = false;

  bool operator==(const FourierFormulaSettings&) const = default;
};

// One fit's result; never changed once the fit has returned.
class FourierFormulaModel {
 public:
  vgr_v2::Indices wave_vectors;              // n x 3 integer (h, k, l)
  double constant = 0.0;
  Eigen::VectorXd cosine_coefficients;       // n: coefficient of cos(2 pi k.q)
  Eigen::VectorXd sine_coefficients;         // n: coefficient of sin(2 pi k.q)
  vgr_v2::CellMatrix cell_matrix = vgr_v2::CellMatrix::Identity();
  vgr_v2::Point fractional_offset{0.0, 0.0, 0.0};    // translation offset, for the export
  vgr_v2::Point fractional_lower{-0.5, -0.5, -0.5};  // plot box, for the export
  vgr_v2::Point fractional_upper{0.5, 0.5, 0.5};
  std::string source_name = "surface.lqx";
  std::string surface_name = "surface";
  std::string quality = "balanced";  // the settings' key as given
  int maximum_order = 0;
  std::int64_t sample_count = 0;
  std::int64_t coefficient_count = 0;  // 1 + 2n
  double rms_error_mm = 0.0;
  double maximum_error_mm = 0.0;
  double median_normal_alignment = 0.0;
  double offset_distance_mm = 0.0;
  double elapsed_seconds = 0.0;

  std::int64_t harmonic_count() const { return wave_vectors.rows(); }
  // Errors over the length of the shortest cell vector.
  double relative_rms_error() const;
  double relative_maximum_error() const;
  // "good", "acceptable" or "poor".
  std::string quality_level() const;
  // "Good fit", "Acceptable fit", or the poor-fit advice.
  std::string quality_label() const;
};

using FormulaModelPtr = std::shared_ptr<const FourierFormulaModel>;

// The report lines shown by the formula panel and the engine tool.
// "Order 3; 171 harmonic pairs; 343 real coefficients"
std::string formula_basis_text(const FourierFormulaModel& model);
// "RMS 0.0123457 mm; maximum 0.1 mm" (6 significant digits)
std::string formula_error_text(const FourierFormulaModel& model);
// "Median |cos θ| 0.9991"
std::string formula_alignment_text(const FourierFormulaModel& model);
// "0.512 s"
std::string formula_time_text(const FourierFormulaModel& model);

// Fits the formula to `mesh`, the smoothed surface of the centred unit cell
// (vertices in mm). Offset and bounds are only stored for the export.
// Progress 5, 18, 38, 72, 100; `cancelled` is asked three times and ends the
// fit with Interrupted. Throws std::invalid_argument for a mesh of fewer than
// 4 vertices or 2 faces, std::runtime_error when the fitted field has no
// gradient at any vertex.
FourierFormulaModel fit_periodic_fourier(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                         const FourierFormulaSettings& settings,
                                         const vgr_v2::Point& fractional_offset = vgr_v2::Point(0.0, 0.0, 0.0),
                                         const vgr_v2::Point& fractional_lower = vgr_v2::Point(-0.5, -0.5, -0.5),
                                         const vgr_v2::Point& fractional_upper = vgr_v2::Point(0.5, 0.5, 0.5),
                                         const std::string& source_name = "surface.lqx",
                                         const std::string& surface_name = "surface",
                                         const vgr_v2::ProgressCallback& progress_callback = {},
                                         const CancellationQuery& cancelled = {});

// Every integer (h, k, l) in [-order, order]^3 but 0 whose first non-zero
// component is positive, h outermost, each ascending: ((2 order + 1)^3 - 1) / 2.
vgr_v2::Indices _wave_vectors(int maximum_order);

// Area-weighted vertex normals summed over each periodic class of vertices
// (equal canonical fractional coordinates to 8 decimals), unit length.
vgr_v2::Points _periodic_normals(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix);

// The design matrix: per point the row [1, cos(2 pi k_j.q)..., sin(2 pi k_j.q)...].
Eigen::MatrixXd _basis(const vgr_v2::Points& fractional, const vgr_v2::Indices& wave_vectors);

// F and its gradient with respect to the fractional coordinates.
std::pair<Eigen::VectorXd, vgr_v2::Points> _evaluate_with_fractional_gradient(const FourierFormulaModel& model,
                                                                              const vgr_v2::Points& fractional,
                                                                              std::int64_t chunk_size = 4096);

// DtD and Dt t. Each entry is summed over the rows in row order, whatever the
// number of threads, so the result is the same to the last bit for any count.
std::pair<Eigen::MatrixXd, Eigen::VectorXd> _normal_equations(const Eigen::MatrixXd& design,
                                                              const Eigen::VectorXd& targets, int thread_count);

// Solves the penalised normal equations G c = r (G symmetric); when G is
// singular, the least-squares solution of D c = t instead, singular values
// below 1e-9 of the largest taken as zero.
Eigen::VectorXd _solve_normal_equations(const Eigen::MatrixXd& normal_matrix, const Eigen::VectorXd& right_side,
                                        const Eigen::MatrixXd& design, const Eigen::VectorXd& targets);

}  // namespace vgr_app
