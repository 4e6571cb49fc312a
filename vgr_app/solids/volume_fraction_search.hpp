#pragma once
// The Mesh Solidification thickness whose solid (or, with inversion, whose
// inversion) fills a given fraction of the translated unit cell: bracketed by
// the safe thickness range, then bisected until the fraction is met within
// VOLUME_FRACTION_TOLERANCE (absolute). Shared by the engine tool and the
// thickness panel's worker.
#include "vgr_app/cell/translation.hpp"
#include "vgr_app/documents/interrupted.hpp"
#include "vgr_app/solids/solid_result.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// Absolute tolerance on the volume fraction (0.1 %).
inline constexpr double VOLUME_FRACTION_TOLERANCE = 0.001;
// Bisection rounds at most; a continuous fraction meets the tolerance long
// before (the bracket shrinks to 2^-48 of the safe range).
inline constexpr int VOLUME_FRACTION_MAX_ROUNDS = 48;
// With inversion, new aims of the wall after the inversion's own fraction
// was measured.
inline constexpr int VOLUME_FRACTION_CORRECTIONS = 3;

struct VolumeFractionSearchResult {
  double thickness_mm = 0.0;
  // The solid at that thickness, as the thickness job builds it (with its
  // print metrics).
  SolidResult solid;
  // The search: target_volume_fraction, inversion, thickness_mm,
  // volume_fraction (reached), tolerance, maximum_safe_mm,
  // reachable_volume_fraction ([lowest, highest]), evaluation_count,
  // elapsed_seconds.
  vgr_v2::Record info;
};

// Searches the thickness for `target_volume_fraction` (0 < F < 1) of the
// solid of `mesh` (one smoothed cell) over the translation. The upper end of
// the range is the maximum safe thickness of the reference cell
// (evaluate_thickness_limit); the lower end is a vanishing wall. Progress:
// the safe-thickness search up to 50, then one step per probe, 100 at the
// end. Failures: std::invalid_argument for a target that is not a fraction,
// a surface without a safe thickness, or a target outside the reachable
// range (the message names the range); the generators' failures otherwise;
// Interrupted when `cancelled` says so (asked before every probe).
VolumeFractionSearchResult find_thickness_for_volume_fraction(const vgr_v2::TriangleMesh& mesh,
                                                              const vgr_v2::CellMatrix& cell_matrix,
                                                              const TranslationState& translation,
                                                              double target_volume_fraction, bool inversion,
                                                              const vgr_v2::ProgressCallback& progress = {},
                                                              const CancellationQuery& cancelled = {});

}  // namespace vgr_app
