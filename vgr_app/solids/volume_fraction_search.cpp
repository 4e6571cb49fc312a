/*
 * Finds the wall thickness whose solid, or whose inversion, fills a wanted share of the translated
 * cell. The safe-thickness limit comes first and caps the range, then one periodic mid-surface is
 * built and thickened again for each probe. Bisection runs on the wall's fraction even for an
 * inversion, which is searched through its complement. The thickness found then goes through the
 * regular thickness job, and the fraction measured on that solid decides whether the result is
 * accepted. For inversions a gap between the two measurements shifts the aim and the bisection
 * runs again.
 */
#include "vgr_app/solids/volume_fraction_search.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/solids/mesh_solidification.hpp"
#include "vgr_app/solids/thickness_job.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {
namespace {

std::string _percent(double fraction) { return vgr_v2::format_general(100.0 * fraction, 3) + "%"; }

FractionalBound _bound(const vgr_v2::Point& point) { return {point[0], point[1], point[2]}; }

}  // namespace

VolumeFractionSearchResult find_thickness_for_volume_fraction(const vgr_v2::TriangleMesh& mesh,
                                                              const vgr_v2::CellMatrix& cell_matrix,
                                                              const TranslationState& translation,
                                                              double target_volume_fraction, bool inversion,
                                                              const vgr_v2::ProgressCallback& progress,
                                                              const CancellationQuery& cancelled) {
  const auto start = std::chrono::steady_clock::now();
  const double target = target_volume_fraction;
  // NaN fails both comparisons, so it needs the separate finiteness test.
  if (!std::isfinite(target) || target <= 0.0 || target >= 1.0) {
    throw std::invalid_argument("The target volume fraction must lie between 0 and 1 (exclusive).");
  }
  auto report = [&](int value) {
    if (progress) progress(value);
  };
  check_mid_surface_size(mesh.face_count(), translation.periodic_source_count());

  // The upper end of the range: what the thickness panel limits the input to.
  const SafeThicknessResult limit = evaluate_thickness_limit(
      mesh, cell_matrix,
      [&](int value) { report(static_cast<int>(vgr_v2::round_to_int64(0.5 * std::clamp(value, 0, 100)))); },
      cancelled);
  if (!limit.maximum_safe_mm) {
    const auto reason = limit.info.find("reason");
    throw std::invalid_argument(
        "No safe Mesh Solidification thickness exists for this surface, so no thickness reaches a volume fraction" +
        std::string(reason != limit.info.end() && reason->is_string() ? " (" + reason->get<std::string>() + ")."
                                                                      : "."));
  }
  const double maximum_safe = *limit.maximum_safe_mm;

  const auto [lower, upper] = translation.fractional_bounds();
  const FractionalBound fractional_lower = _bound(lower), fractional_upper = _bound(upper);
  throw_if_interrupted(cancelled);
  // Built once, since only the thickness changes from probe to probe; the same bounds later crop
  // each probe.
  const vgr_v2::TriangleMesh mid_surface = materialize_periodic_mesh(
      mesh, translation.fractional_origins(), cell_matrix, fractional_lower, fractional_upper);

  // The wall's fraction grows with the thickness from 0; an inversion fills
  // the rest of the window (the exact Boolean difference), so its search is
  // the wall's for 1 - F.
  const double wall_target = inversion ? 1.0 - target : target;
  // Counts the probes only; the full builds further down are not included.
  std::int64_t evaluations = 0;
  auto wall_fraction = [&](double thickness) {
    throw_if_interrupted(cancelled);
    ++evaluations;
    const SolidResult probe =
        generate_mesh_solidification(mid_surface, thickness, cell_matrix, fractional_lower, fractional_upper);
    // The first probe reports 53, and from the 15th on the value stays at 95, leaving 100 for the
    // finished result.
    report(static_cast<int>(std::min<std::int64_t>(95, 50 + 3 * evaluations)));
    const auto& fraction = probe.info["volume_fraction"];
    if (!fraction.is_number()) throw std::runtime_error("The solid's volume fraction could not be measured.");
    return fraction.get<double>();
  };

  // This probe sets the reachable range and is also the starting point of each bisection.
  const double highest_wall = wall_fraction(maximum_safe);
  // With a highest wall fraction of 0.6, the wall reaches 0 to 0.6 and the inversion 0.4 to 1.
  const double reach_low = inversion ? 1.0 - highest_wall : 0.0;
  const double reach_high = inversion ? 1.0 : highest_wall;
  // A target just above the range still passes: with a highest wall of 0.6, a wanted 0.6005 is
  // within tolerance and bisect returns the safe limit without another probe.
  if (wall_target > highest_wall + VOLUME_FRACTION_TOLERANCE) {
    throw std::invalid_argument("A volume fraction of " + _percent(target) + " is out of reach: " +
                                (inversion ? "Mesh Inversion" : "Mesh Solidification") +
                                " within the safe thickness (up to " + vgr_v2::format_general(maximum_safe, 6) +
                                " mm) gives " + _percent(reach_low) + " to " + _percent(reach_high) +
                                " of the translated unit cell.");
  }

  // Bisection between a vanishing wall (fraction 0) and the safe limit.
  auto bisect = [&](double wanted_wall) {
    // Halving relies on the fraction rising with thickness. With a limit of 2 mm the first probe
    // is at 1 mm; if that wall is too thin, the next is at 1.5 mm.
    double low = 0.0, high = maximum_safe, thickness = maximum_safe;
    double fraction = highest_wall;
    for (int round = 0;
         round < VOLUME_FRACTION_MAX_ROUNDS && std::abs(fraction - wanted_wall) > VOLUME_FRACTION_TOLERANCE; ++round) {
      thickness = 0.5 * (low + high);
      fraction = wall_fraction(thickness);
      (fraction < wanted_wall ? low : high) = thickness;
    }
    // The loop also ends when its rounds run out. Corrected aims skip the range check above, so
    // one that cannot be reached fails here.
    if (std::abs(fraction - wanted_wall) > VOLUME_FRACTION_TOLERANCE) {
      throw std::runtime_error("The volume fraction did not converge to " + _percent(target) +
                               " within the safe thickness range.");
    }
    return std::pair{thickness, fraction};
  };

  auto [thickness, fraction] = bisect(wall_target);
  auto build = [&] {
    throw_if_interrupted(cancelled);
    ThicknessSettings settings;
    // Captured by reference, so a later build uses the thickness of the latest bisection.
    settings.thickness_mm = thickness;
    settings.inversion = inversion;
    return generate_thickness_solid(mesh, cell_matrix, translation, settings, {}, cancelled);
  };
  // A missing fraction becomes NaN, which ends the correction loop because its comparison is
  // false, and is then rejected by the final check.
  auto reached_fraction = [](const SolidResult& solid) {
    const auto reached = solid.info.find("volume_fraction");
    return reached != solid.info.end() && reached->is_number() ? reached->get<double>()
                                                               : std::numeric_limits<double>::quiet_NaN();
  };
  SolidResult solid = build();
  // The inversion is not exactly the window minus the cropped wall: its
  // Boolean subtracts the wall grown past the box, whose border differs from
  // the cropped one by a fraction of a percent at thick walls. Aim the wall
  // again with the measured difference (it changes slowly with thickness).
  for (int correction = 0; inversion && correction < VOLUME_FRACTION_CORRECTIONS &&
                           std::abs(reached_fraction(solid) - target) > VOLUME_FRACTION_TOLERANCE;
       ++correction) {
    // If the wall fills 0.7 but the inversion measures 0.296 for a target of 0.3, the difference
    // is 0.004 and the next wall aim is 0.696.
    const double difference = (1.0 - fraction) - reached_fraction(solid);
    if (!std::isfinite(difference)) break;
    // Both values are replaced together, because the next difference must use the fraction of the
    // wall just built.
    std::tie(thickness, fraction) = bisect(1.0 - target - difference);
    solid = build();
  }
  const double reached = reached_fraction(solid);
  // Without inversion the correction loop never runs, so this is the only check of the built solid
  // against the target.
  if (!std::isfinite(reached) || std::abs(reached - target) > VOLUME_FRACTION_TOLERANCE) {
    throw std::runtime_error("The solid at " + vgr_v2::format_general(thickness, 6) +
                             " mm misses the volume fraction " + _percent(target) + " by more than " +
                             _percent(VOLUME_FRACTION_TOLERANCE) + ".");
  }

  vgr_v2::Record info;
  info["target_volume_fraction"] = target;
  info["inversion"] = inversion;
  info["thickness_mm"] = thickness;
  // Measured on the returned solid, not taken from the last probe.
  info["volume_fraction"] = reached;
  info["tolerance"] = VOLUME_FRACTION_TOLERANCE;
  info["maximum_safe_mm"] = maximum_safe;
  info["reachable_volume_fraction"] = {reach_low, reach_high};
  info["evaluation_count"] = evaluations;
  info["elapsed_seconds"] = seconds_since(start);
  report(100);
  return {thickness, std::move(solid), std::move(info)};
}

}  // namespace vgr_app
