/*
 * Searches for the largest wall thickness that _check_mesh_solidification accepts for a
 * mid-surface. Length scales from the cell and the mesh edges set the smallest useful thickness,
 * and the bend between neighbouring faces limits the largest one tried. maximum_safe_thickness
 * halves a small seed until it passes, doubles it until a trial fails or the cap is reached, then
 * bisects between the last pass and the first failure. The edge list is sorted once and shared by
 * both scale estimates. _rounded_default_thickness separately derives a round starting value from
 * such a maximum.
 */
#include "vgr_app/solids/maximum_safe_thickness.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/solids/mesh_solidification.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {

namespace {

using vgr_v2::Record;
using vgr_v2::TriangleMesh;

// Seven halvings shrink the bracket to 1/128 of its width. The result is then reduced to 95% of
// the tested value, for example 2.0 to 1.9, as a margin below the limit.
constexpr int BISECTION_ROUNDS = 7;
constexpr double LIMIT_SHARE = 0.95;

// Every face slot's undirected edge (smaller, larger, face), sorted so the
// edge_slots of one edge are adjacent.
using EdgeSlots = std::vector<std::tuple<std::int64_t, std::int64_t, Eigen::Index>>;

EdgeSlots _sorted_edge_slots(const vgr_v2::Indices& faces) {
  EdgeSlots edge_slots;
  edge_slots.reserve(static_cast<std::size_t>(3 * faces.rows()));
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    for (int s = 0; s < 3; ++s) {
      const std::int64_t a = faces(f, s), b = faces(f, (s + 1) % 3);
      edge_slots.emplace_back(std::min(a, b), std::max(a, b), f);
    }
  }
  // Faces (0,1,2) and (2,1,3) both give the edge 1-2, stored as (1,2,0) and (1,2,1); sorting puts
  // the two next to each other.
  std::sort(edge_slots.begin(), edge_slots.end());
  return edge_slots;
}

// Calls visit(begin, end) with a half-open range per distinct edge, and depends on the sorted
// order. A range of one slot is an edge used by a single face.
template <typename Visit>
void _for_each_edge_run(const EdgeSlots& edge_slots, Visit visit) {
  for (std::size_t i = 0; i < edge_slots.size();) {
    std::size_t end = i + 1;
    while (end < edge_slots.size() && std::get<0>(edge_slots[end]) == std::get<0>(edge_slots[i]) &&
           std::get<1>(edge_slots[end]) == std::get<1>(edge_slots[i])) {
      ++end;
    }
    visit(i, end);
    i = end;
  }
}

// The median length of the distinct edges of positive length, or `fallback`.
double _edge_scale(const TriangleMesh& mesh, const EdgeSlots& edge_slots, double fallback) {
  std::vector<double> lengths;
  // One length per run, so an edge shared by two faces is not counted twice.
  _for_each_edge_run(edge_slots, [&](std::size_t i, std::size_t) {
    const double length =
        (mesh.vertices.row(std::get<0>(edge_slots[i])) - mesh.vertices.row(std::get<1>(edge_slots[i]))).norm();
    if (length > 0.0) lengths.push_back(length);
  });
  if (lengths.empty()) return fallback;
  const std::size_t half = lengths.size() / 2;
  // Only the middle element is put in place, with nothing larger before it, so for an even count
  // the lower middle is the maximum of the front part. Lengths 1, 4, 2, 3 give 3 and 2, hence 2.5.
  std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(half), lengths.end());
  const double upper = lengths[half];
  if (lengths.size() % 2 == 1) return upper;
  const double lower = *std::max_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(half));
  return (lower + upper) / 2.0;
}

// 2 / (90th percentile of angle / distance over edge-adjacent face pairs),
// +inf when no pair gives a usable value.
double _curvature_cap(const TriangleMesh& mesh, const EdgeSlots& edge_slots,
                      double numerical_minimum) {
  // The angle between two face normals over the distance of their centroids approximates
  // curvature, the inverse of a bend radius. A wall of thickness 2 / curvature reaches exactly
  // that radius on each side: radius 5 gives curvature 0.2 and a cap of 10.
  const vgr_v2::Points normals = vgr_v2::face_normals(mesh);
  vgr_v2::Points centroids(mesh.face_count(), 3);
  for (Eigen::Index f = 0; f < mesh.face_count(); ++f) {
    centroids.row(f) = (mesh.vertices.row(mesh.faces(f, 0)) + mesh.vertices.row(mesh.faces(f, 1)) +
                        mesh.vertices.row(mesh.faces(f, 2))) /
                       3.0;
  }
  std::vector<double> curvatures;
  _for_each_edge_run(edge_slots, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      // Takes each pair of faces at the edge once: none for a border edge, one for two faces,
      // three for three.
      for (std::size_t j = i + 1; j < end; ++j) {
        const Eigen::Index f = std::get<2>(edge_slots[i]), g = std::get<2>(edge_slots[j]);
        // A collapsed face has no normal, so the pair has no angle.
        if (normals.row(f).isZero(0.0) || normals.row(g).isZero(0.0)) continue;
        // Rounding can push the dot product of unit normals just past 1, where acos returns NaN.
        const double angle = std::acos(std::clamp(normals.row(f).dot(normals.row(g)), -1.0, 1.0));
        const double distance = (centroids.row(f) - centroids.row(g)).norm();
        const double curvature = angle / std::max(distance, numerical_minimum);
        // Nearly flat pairs are left out, so a flat surface yields no values and an infinite cap.
        if (std::isfinite(curvature) && curvature > 1e-8) curvatures.push_back(curvature);
      }
    }
  });
  if (curvatures.empty()) return std::numeric_limits<double>::infinity();
  std::sort(curvatures.begin(), curvatures.end());
  // Linear interpolation between the closest ranks.
  const double position = 0.9 * static_cast<double>(curvatures.size() - 1);
  // Six values put the position at 4.5, halfway between the fifth and sixth; a single value is
  // used as it is.
  const auto below = static_cast<std::size_t>(std::floor(position));
  const std::size_t above = std::min(below + 1, curvatures.size() - 1);
  const double fraction = position - static_cast<double>(below);
  const double percentile = curvatures[below] + (curvatures[above] - curvatures[below]) * fraction;
  return 2.0 / percentile;
}

}  // namespace

SafeThicknessResult maximum_safe_thickness(const TriangleMesh& mid_surface, const vgr_v2::CellMatrix& cell_matrix,
                                           const FractionalBound& fractional_lower,
                                           const FractionalBound& fractional_upper,
                                           const vgr_v2::ProgressCallback& progress_callback,
                                           const CancellationQuery& cancelled) {
  const auto start = std::chrono::steady_clock::now();
  auto report = [&](int value) {
    if (progress_callback) progress_callback(value);
  };
  // The length of the shortest row of the cell matrix.
  const double cell_scale = cell_matrix.rowwise().norm().minCoeff();
  if (!std::isfinite(cell_scale) || cell_scale <= 0.0) {
    Record info;
    info["reason"] = "invalid cell scale";
    info["elapsed_seconds"] = 0.0;
    return {std::nullopt, std::move(info)};
  }

  const auto edge_slots = _sorted_edge_slots(mid_surface.faces);
  const double edge_scale = _edge_scale(mid_surface, edge_slots, cell_scale);
  // The floor below which no thickness is tried. Cell scale 10 and edge scale 0.2 give max(1e-5,
  // 2e-5, 1e-7) = 2e-5.
  const double numerical_minimum = std::max({cell_scale * 1e-6, edge_scale * 1e-4, 1e-7});
  const double curvature_cap = _curvature_cap(mid_surface, edge_slots, numerical_minimum);
  // An infinite curvature cap leaves twice the cell scale. The lower bound keeps one sharply bent
  // region from closing the search: at cell scale 10 the cap lies between 0.2 and 20.
  const double search_cap = std::max(std::min(2.0 * cell_scale, curvature_cap), 0.02 * cell_scale);

  std::int64_t evaluation_count = 0;
  std::vector<std::string> failures;
  // The cancellation query stands outside the try block, so its exception leaves the whole search
  // instead of counting as a failed thickness. Only the two caught exception types mean "invalid";
  // others pass through to the caller.
  auto valid = [&](double thickness) {
    if (cancelled && cancelled()) throw ThicknessLimitSuperseded();
    ++evaluation_count;
    report(static_cast<int>(std::min<std::int64_t>(88, 7 + 5 * evaluation_count)));
    try {
      _check_mesh_solidification(mid_surface, thickness, cell_matrix, fractional_lower, fractional_upper);
      return true;
    } catch (const std::invalid_argument& failure) {
      failures.emplace_back(failure.what());
    } catch (const std::runtime_error& failure) {
      failures.emplace_back(failure.what());
    }
    return false;
  };

  // At cell scale 10 and floor 2e-5 the trials are 0.1, 0.05, 0.025 and so on. The loop stops
  // untested once the seed reaches the floor, and the floor itself is then tried as the last
  // chance.
  double seed = std::max(4.0 * numerical_minimum, 0.01 * cell_scale);
  while (seed > numerical_minimum && !valid(seed)) seed /= 2.0;
  if (seed <= numerical_minimum && !valid(numerical_minimum)) {
    Record info;
    info["reason"] = failures.empty() ? std::string("no valid positive thickness") : failures.back();
    info["evaluation_count"] = evaluation_count;
    info["elapsed_seconds"] = seconds_since(start);
    return {std::nullopt, std::move(info)};
  }

  // The seed may have been halved below the floor, in which case the floor is the value that
  // passed.
  double low = std::max(seed, numerical_minimum);
  double high = std::min(search_cap, 2.0 * low);
  // Keeps low at a thickness that passed. The loop leaves either a high that failed or a high
  // equal to the cap, not yet tested. With cap 1.0 and low 0.1 it tries 0.2, 0.4 and 0.8, and the
  // cap is tested next.
  for (int step = 1; high < search_cap && valid(high); ++step) {
    low = high;
    high = std::min(search_cap, 2.0 * high);
    report(std::min(45, 8 + 8 * step));
  }
  if (high >= search_cap && valid(high)) {
    Record info;
    info["tested_limit_mm"] = high;
    // No failure was found up to the cap, so the true limit may be higher and no first invalid
    // thickness is recorded.
    info["search_capped"] = true;
    info["curvature_cap_mm"] = curvature_cap;
    info["evaluation_count"] = evaluation_count;
    info["elapsed_seconds"] = seconds_since(start);
    return {LIMIT_SHARE * high, std::move(info)};
  }

  // On entry low has passed and high has failed, and each round keeps that true. A bracket of 0.2
  // to 0.4 ends about 0.0016 wide.
  for (int round = 1; round <= BISECTION_ROUNDS; ++round) {
    if (cancelled && cancelled()) throw ThicknessLimitSuperseded();
    const double middle = (low + high) / 2.0;
    if (valid(middle)) {
      low = middle;
    } else {
      high = middle;
    }
    report(45 + static_cast<int>(vgr_v2::round_to_int64(55.0 * round / BISECTION_ROUNDS)));
  }
  Record info;
  info["tested_limit_mm"] = low;
  info["first_invalid_mm"] = high;
  info["search_capped"] = false;
  info["curvature_cap_mm"] = curvature_cap;
  info["evaluation_count"] = evaluation_count;
  info["elapsed_seconds"] = seconds_since(start);
  info["last_failure"] = failures.empty() ? Record() : Record(failures.back());
  return {LIMIT_SHARE * low, std::move(info)};
}

// Rounds a third of the maximum down to one significant digit: 1.9 gives 0.633, magnitude 0.1,
// result 0.6. The 1e-12 guards exact digits, since 0.3 / 0.1 is 2.9999999999999996 in doubles and
// would otherwise drop to 2. Zero, negative or non-finite input gives 0.
double _rounded_default_thickness(double maximum_safe_mm) {
  const double raw = maximum_safe_mm / 3.0;
  if (!std::isfinite(raw) || raw <= 0.0) return 0.0;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  return std::floor(raw / magnitude + 1e-12) * magnitude;
}

}  // namespace vgr_app
