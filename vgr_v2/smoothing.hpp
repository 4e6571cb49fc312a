#pragma once
// Curvature-minimising periodic smoothing: error-face selection, tapered
// weights, the per-level optimiser and the automatic subdivision count.
// TPS::smooth and TPS::smooth_no_pce (declared in tps.hpp) live in smoothing.cpp.
#include <array>
#include <cstdint>
#include <vector>

#include "vgr_v2/curvature_measure.hpp"
#include "vgr_v2/errors.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_v2 {

inline constexpr std::int64_t _TARGET_WORKING_FACES = 3000;
inline constexpr std::int64_t _SAFETY_STEP_LIMIT = 1000;
inline constexpr double _LOCAL_ERROR_FRACTION = 0.8;
inline constexpr std::array<double, 2> _LOCAL_REGION_FRACTIONS{0.8, 1.0};
inline constexpr int _LOCAL_REFINEMENT_ROUNDS = 1;
inline constexpr std::int64_t _MAX_WORKING_FACES = 400000;
inline constexpr std::array<double, 4> _RELAXATION_STEPS{1.0, 0.5, 0.25, 0.125};
inline constexpr double _MIN_RELATIVE_CURVATURE_IMPROVEMENT = 0.005;
inline constexpr double _MAX_FACETING_MEAN_INCREASE_PER_STEP = 0.01;
inline constexpr double _MAX_FACETING_MEAN_INCREASE_PER_LEVEL = 0.02;
inline constexpr double _MIN_FACETING_RMS_REDUCTION = 0.005;
inline constexpr double _MIN_FACETING_NORMAL_JUMP_REDUCTION = 0.005;

// Faces (ascending index) carrying the top `error_fraction` of the total
// score; faces tied with the cutoff are all included.
std::vector<std::int64_t> _select_error_faces(const Vector& face_score, double error_fraction = _LOCAL_ERROR_FRACTION);

// Per master: 1.0 on the marked faces' masters, 0.5 on their edge
// neighbours, 0.25 on the next ring, 0 elsewhere.
Vector _smoothing_weights(const std::vector<std::int64_t>& marked_faces, const PeriodicMesh& periodic,
                          const Topology& topology);

// One optimisation level. `record` holds the level record's keys in order;
// the final face scores, edge counts and measure come with it.
struct LevelResult {
  Record record;
  Vector face_score;
  IndexVector periodic_edge_counts;
  CurvatureAndError measure;
};
// `cancelled` is asked before every candidate evaluation; when it says so the
// level ends with Interrupted.
LevelResult _optimize_level(PeriodicMesh& periodic, const ProgressCallback& progress_callback,
                            std::int64_t steps_before = 0, bool allow_faceting_relief = true,
                            const CancellationQuery& cancelled = {});

// Uniform subdivisions needed to reach _TARGET_WORKING_FACES faces.
int _automatic_subdivision_count(std::int64_t face_count);

// Progress after T accepted steps in total: min(95, 25 + round(70 T / (T + 10))).
int _step_progress(std::int64_t total_steps);

}  // namespace vgr_v2
