#include "vgr_v2/smoothing.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "vgr_v2/cell_cut.hpp"
#include "vgr_v2/curvature_fields.hpp"
#include "vgr_v2/detail/cell_cut.hpp"
#include "vgr_v2/detail/periodic_mesh.hpp"
#include "vgr_v2/numeric.hpp"
#include "vgr_v2/tps.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_v2 {
namespace {

// Order-preserving unsigned key of a double (ascending keys = ascending values).
inline std::uint64_t sort_key(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
}

inline double key_value(std::uint64_t k) {
  const std::uint64_t b = (k & 0x8000000000000000ull) ? (k & 0x7fffffffffffffffull) : ~k;
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The error-face selection of one score array, for any fraction.
//
// The cut is defined by the running sum of the scores in descending order.
// The scores are grouped into buckets of key ranges (about four per bucket),
// with a sum per bucket. Walking the buckets from the top, a bucket whose
// sum keeps the running sum clearly below the target is passed whole; the
// bucket where the target is reached is sorted and walked score by score.
// "Clearly" allows for the rounding of any order of summation (also of the
// total, estimated the same way), a bound of 16 n eps of the total; only
// when the target falls within that bound of a running sum is the exact
// running sum of the sorted scores formed (as it always is for negative
// scores). So the cut is exactly the one of the sorted running sum, at the
// cost of sorting one small bucket instead of all scores.
class ErrorFaceSelection {
 public:
  void prepare(const Vector& face_score) {
    const auto n = static_cast<std::size_t>(face_score.size());
    scores_.resize(n);
    keys_.resize(n);
    // The total is first estimated with four running sums (no chain of n
    // dependent additions); the face-order sum that defines the target is
    // formed only when the estimate cannot decide.
    double lanes[4] = {0.0, 0.0, 0.0, 0.0};
    min_key_ = ~std::uint64_t{0};
    max_key_ = 0;
    for (std::size_t f = 0; f < n; ++f) {
      const double x = face_score(static_cast<Eigen::Index>(f));
      const double s = std::isfinite(x) ? x : 0.0;
      scores_[f] = s;
      lanes[f % 4] += s;
      const std::uint64_t k = sort_key(s);
      keys_[f] = k;
      min_key_ = std::min(min_key_, k);
      max_key_ = std::max(max_key_, k);
    }
    estimated_total_ = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    exact_total_.reset();
    summed_ = false;
  }

  void select(double fraction, std::vector<std::int64_t>& selected) {
    selected.clear();
    const bool nonnegative = min_key_ >= sort_key(-0.0);
    // Any two orders of summing n non-negative numbers differ by less than
    // n eps of the total.
    const double slack = static_cast<double>(scores_.size()) * EPS * std::fabs(estimated_total_);
    const double total =
        nonnegative && std::fabs(estimated_total_ - EPS) > 2.0 * slack ? estimated_total_ : exact_total();
    if (total <= EPS) return;
    std::optional<double> cutoff;
    if (nonnegative) cutoff = bounded_cutoff(fraction * estimated_total_);
    if (!cutoff) cutoff = exact_cutoff(fraction * exact_total());
    const double threshold = *cutoff - relative_tolerance(*cutoff);
    const auto n = scores_.size();
    selected.resize(n);
    std::size_t count = 0;
    for (std::size_t f = 0; f < n; ++f) {
      selected[count] = static_cast<std::int64_t>(f);
      count += scores_[f] >= threshold ? 1 : 0;
    }
    selected.resize(count);
  }

 private:
  // About n / 4 buckets of equal key range (so of roughly equal ratio of
  // values).
  void choose_buckets() {
    const std::size_t n = keys_.size();
    buckets_ = 16;
    while (buckets_ < n / 4 && buckets_ < (std::size_t{1} << 16)) buckets_ *= 2;
    shift_ = 0;
    while (((max_key_ - min_key_) >> shift_) >= buckets_) ++shift_;
  }
  std::size_t bucket_of(std::uint64_t key) const { return static_cast<std::size_t>((key - min_key_) >> shift_); }

  // The sum of each bucket, in four tables by face index so that runs of
  // faces in one bucket do not wait for each other's additions.
  void sum_buckets() {
    choose_buckets();
    partial_sums_.assign(4 * buckets_, 0.0);
    const std::size_t n = keys_.size();
    for (std::size_t f = 0; f < n; ++f) partial_sums_[4 * bucket_of(keys_[f]) + f % 4] += scores_[f];
    bucket_sum_.resize(buckets_);
    for (std::size_t b = 0; b < buckets_; ++b) {
      const double* p = partial_sums_.data() + 4 * b;
      bucket_sum_[b] = (p[0] + p[1]) + (p[2] + p[3]);
    }
  }

  // The sum of the scores in face order.
  double exact_total() {
    if (!exact_total_) {
      double total = 0.0;
      for (const double s : scores_) total += s;
      exact_total_ = total;
    }
    return *exact_total_;
  }

  // The cutoff from approximate running sums and an estimated target, or
  // nothing when the target is too close to one of them to tell
  // (non-negative scores only). Only the buckets that the target can fall
  // into are gathered and sorted.
  std::optional<double> bounded_cutoff(double target) {
    if (!summed_) {
      sum_buckets();
      summed_ = true;
    }
    const double bound = 16.0 * static_cast<double>(keys_.size()) * EPS * estimated_total_;
    double running = 0.0;
    for (std::size_t b = buckets_; b-- > 0;) {
      if (running + bucket_sum_[b] < target - bound) {
        running += bucket_sum_[b];
        continue;
      }
      gathered_.clear();
      for (const auto k : keys_) {
        if (bucket_of(k) == b) gathered_.push_back(k);
      }
      std::sort(gathered_.begin(), gathered_.end(), std::greater<>());
      for (const auto k : gathered_) {
        const double value = key_value(k);
        running += value;
        if (running >= target + bound) return value;
        if (running >= target - bound) return std::nullopt;
      }
    }
    if (running >= target - bound) return std::nullopt;
    return key_value(min_key_);  // never reached: the last position
  }

  // The cutoff from the running sum of all scores in descending order.
  double exact_cutoff(double target) {
    std::vector<std::uint64_t> descending = keys_;
    std::sort(descending.begin(), descending.end(), std::greater<>());
    double running = 0.0;
    for (const auto k : descending) {
      const double value = key_value(k);
      running += value;
      if (running >= target) return value;
    }
    return key_value(min_key_);
  }

  std::vector<double> scores_;
  std::vector<std::uint64_t> keys_;
  double estimated_total_ = 0.0;
  std::optional<double> exact_total_;
  std::uint64_t min_key_ = 0, max_key_ = 0;
  bool summed_ = false;
  std::size_t buckets_ = 0;
  int shift_ = 0;
  std::vector<double> partial_sums_, bucket_sum_;
  std::vector<std::uint64_t> gathered_;
};

// The tapered weights of a marked set: ring 0 (the marked faces' masters),
// ring 1 and ring 2 (masters joined by a periodic edge to the ring before).
// The periodic edges are exactly the sides of the faces, so two masters are
// joined when they are corners of one face, and each ring is one sweep over
// the faces in order: sequential reads and a branch that changes only at the
// region's border, instead of a walk over a master graph.
class TaperedWeights {
 public:
  TaperedWeights(const Indices& faces, std::int64_t masters)
      : faces_(faces), ring_(static_cast<std::size_t>(masters), UNTOUCHED) {}

  void compute(const std::vector<std::int64_t>& marked_faces) {
    std::fill(ring_.begin(), ring_.end(), UNTOUCHED);
    for (const auto f : marked_faces) {
      for (int k = 0; k < 3; ++k) ring_[static_cast<std::size_t>(faces_(f, k))] = 0;
    }
    spread(0, 1);
    spread(1, 2);
  }

  // 0, 1, 2, or 3 outside the rings.
  std::uint8_t ring(std::int64_t m) const { return ring_[static_cast<std::size_t>(m)]; }
  double weight(std::int64_t m) const { return WEIGHT_OF_RING[ring_[static_cast<std::size_t>(m)]]; }
  std::int64_t masters() const { return static_cast<std::int64_t>(ring_.size()); }

 private:
  static constexpr std::uint8_t UNTOUCHED = 3;
  static constexpr double WEIGHT_OF_RING[4] = {1.0, 0.5, 0.25, 0.0};

  // Every face with a corner in ring `from` (or nearer) puts its other
  // corners into ring `to` unless they are nearer already. It only writes
  // `to`, so the faces after it see the rings before this sweep.
  void spread(std::uint8_t from, std::uint8_t to) {
    const std::int64_t* corners = faces_.data();
    std::uint8_t* ring = ring_.data();
    const auto F = static_cast<std::size_t>(faces_.rows());
    for (std::size_t f = 0; f < F; ++f) {
      const auto a = static_cast<std::size_t>(corners[3 * f]), b = static_cast<std::size_t>(corners[3 * f + 1]),
                 c = static_cast<std::size_t>(corners[3 * f + 2]);
      if (std::min({ring[a], ring[b], ring[c]}) <= from) {
        ring[a] = std::min(ring[a], to);
        ring[b] = std::min(ring[b], to);
        ring[c] = std::min(ring[c], to);
      }
    }
  }

  const Indices& faces_;
  std::vector<std::uint8_t> ring_;
};

double relative_change(double from, double to) { return (from - to) / std::max(std::fabs(from), EPS); }

}  // namespace

std::vector<std::int64_t> _select_error_faces(const Vector& face_score, double error_fraction) {
  ErrorFaceSelection selection;
  selection.prepare(face_score);
  std::vector<std::int64_t> selected;
  selection.select(error_fraction, selected);
  return selected;
}

Vector _smoothing_weights(const std::vector<std::int64_t>& marked_faces, const PeriodicMesh& periodic,
                          const Topology&) {
  TaperedWeights tapered(periodic.faces, periodic.master_count());
  tapered.compute(marked_faces);
  Vector weights(periodic.master_count());
  for (Eigen::Index m = 0; m < weights.size(); ++m) weights(m) = tapered.weight(m);
  return weights;
}

int _automatic_subdivision_count(std::int64_t face_count) {
  if (face_count <= 0) return 0;
  int count = 0;
  for (std::int64_t f = face_count; f < _TARGET_WORKING_FACES; f *= 4) ++count;
  return count;
}

int _step_progress(std::int64_t total_steps) {
  const double t = static_cast<double>(total_steps);
  const auto value = 25 + round_to_int64(70.0 * t / (t + 10.0));
  return static_cast<int>(std::min<std::int64_t>(95, value));
}

LevelResult _optimize_level(PeriodicMesh& periodic, const ProgressCallback& progress_callback,
                            std::int64_t steps_before, bool allow_faceting_relief,
                            const CancellationQuery& cancelled) {
  const Topology topology = periodic.topology();
  CurvatureMeasure measure(periodic, topology);
  CurvatureAndError current, candidate;
  measure.measure(periodic.master_vertices, current);
  const double initial_mean = current.mean_absolute_curvature;
  const double initial_rms = current.rms_curvature;
  const double initial_jump = current.normal_jump_rms;
  const double rms_limit = initial_rms + relative_tolerance(initial_rms);

  std::int64_t accepted = 0, mean_reduction = 0, faceting_relief = 0, evaluations = 0, marked_at_stop = 0;
  std::optional<double> rejected;
  std::size_t r = 0, k = 0;
  std::string stop_reason;
  const auto M = periodic.master_count();
  // Candidate positions: equal to the masters except on the rows of the
  // current movable set, which are put back after use.
  Points positions = periodic.master_vertices;
  Points displacement(M, 3);
  std::vector<std::int64_t> movable, marked;
  ErrorFaceSelection selection;
  TaperedWeights tapered(periodic.faces, M);
  auto restore_movable_rows = [&] {
    for (const auto i : movable) positions.row(i) = periodic.master_vertices.row(i);
  };

  while (accepted < _SAFETY_STEP_LIMIT) {
    bool taken = false;
    bool some_movable = false;
    selection.prepare(current.face_score);
    for (std::size_t ri = r; ri < _LOCAL_REGION_FRACTIONS.size() && !taken; ++ri) {
      selection.select(_LOCAL_REGION_FRACTIONS[ri], marked);
      marked_at_stop = static_cast<std::int64_t>(marked.size());
      if (marked.empty()) continue;
      tapered.compute(marked);
      movable.clear();
      for (Eigen::Index i = 0; i < M; ++i) {
        if (tapered.ring(i) < 3 && current.weight_sum(i) > EPS) movable.push_back(i);
      }
      if (movable.empty()) continue;
      some_movable = true;
      const CellMatrix& inverse = periodic.inverse_cell_matrix;
      for (const auto i : movable) {
        const double dx = current.laplacian(i, 0) / current.weight_sum(i);
        const double dy = current.laplacian(i, 1) / current.weight_sum(i);
        const double dz = current.laplacian(i, 2) / current.weight_sum(i);
        for (int c = 0; c < 3; ++c) {
          displacement(i, c) = dx * inverse(0, c) + dy * inverse(1, c) + dz * inverse(2, c);
        }
      }
      for (std::size_t ki = k; ki < _RELAXATION_STEPS.size(); ++ki) {
        const double factor = _RELAXATION_STEPS[ki];
        for (const auto i : movable) {
          const double scale = factor * tapered.weight(i);
          for (int c = 0; c < 3; ++c) positions(i, c) = periodic.master_vertices(i, c) + scale * displacement(i, c);
        }
        throw_if_interrupted(cancelled);
        measure.measure(positions, candidate);
        ++evaluations;
        const double cur_mean = current.mean_absolute_curvature;
        const double cand_mean = candidate.mean_absolute_curvature;
        const bool mean_improved = cand_mean < cur_mean - relative_tolerance(cur_mean);
        const bool rms_allowed = candidate.rms_curvature <= rms_limit;
        bool take = false;
        bool reduces_mean = false;
        if (mean_improved && rms_allowed) {
          if (relative_change(cur_mean, cand_mean) <= _MIN_RELATIVE_CURVATURE_IMPROVEMENT) {
            rejected = cand_mean;
            stop_reason = "curvature_converged";
            break;
          }
          take = true;
          reduces_mean = true;
        } else if (allow_faceting_relief && mean_reduction == 0) {
          take = -relative_change(cur_mean, cand_mean) <= _MAX_FACETING_MEAN_INCREASE_PER_STEP &&
                 -relative_change(initial_mean, cand_mean) <= _MAX_FACETING_MEAN_INCREASE_PER_LEVEL &&
                 relative_change(current.rms_curvature, candidate.rms_curvature) >= _MIN_FACETING_RMS_REDUCTION &&
                 relative_change(current.normal_jump_rms, candidate.normal_jump_rms) >=
                     _MIN_FACETING_NORMAL_JUMP_REDUCTION;
        }
        if (!take) {
          rejected = cand_mean;
          continue;
        }
        periodic.master_vertices.swap(positions);
        restore_movable_rows();
        std::swap(current, candidate);
        ++accepted;
        if (reduces_mean) {
          ++mean_reduction;
        } else {
          ++faceting_relief;
        }
        r = ri;
        k = ki;
        if (progress_callback) progress_callback(_step_progress(steps_before + accepted));
        taken = true;
        break;
      }
      if (!stop_reason.empty()) break;
      if (!taken) restore_movable_rows();
    }
    if (!stop_reason.empty()) break;
    if (!taken) {
      if (faceting_relief > 0) {
        stop_reason = "faceting_relief_converged";
      } else if (some_movable) {
        stop_reason = "local_curvature_not_improved";
      } else {
        stop_reason = "no_movable_vertices";
      }
      break;
    }
  }
  if (stop_reason.empty()) stop_reason = "safety_limit";

  LevelResult result;
  Record& level = result.record;
  level["faces"] = periodic.face_count();
  level["periodic_vertices"] = periodic.master_count();
  level["accepted_steps"] = accepted;
  level["mean_reduction_steps"] = mean_reduction;
  level["faceting_relief_steps"] = faceting_relief;
  level["candidate_evaluations"] = evaluations;
  level["initial_absolute_mean_curvature"] = initial_mean;
  level["final_absolute_mean_curvature"] = current.mean_absolute_curvature;
  level["initial_rms_curvature"] = initial_rms;
  level["final_rms_curvature"] = current.rms_curvature;
  level["initial_normal_jump_rms"] = initial_jump;
  level["final_normal_jump_rms"] = current.normal_jump_rms;
  level["rejected_absolute_mean_curvature"] = rejected ? Record(*rejected) : Record(nullptr);
  level["marked_faces_at_stop"] = marked_at_stop;
  level["final_region_fraction"] = _LOCAL_REGION_FRACTIONS[r];
  level["final_relaxation"] = _RELAXATION_STEPS[k];
  level["stop_reason"] = stop_reason;
  result.face_score = current.face_score;
  result.periodic_edge_counts = topology.edge_counts;
  result.measure = std::move(current);
  return result;
}

const TriangleMesh& TPS::smooth(const ProgressCallback& progress_callback, const CancellationQuery& cancelled) {
  auto emit = [&](int percent) {
    if (progress_callback) progress_callback(percent);
  };
  emit(0);
  PeriodicMesh working = PeriodicMesh::from_surface(*this);
  const auto input_faces = working.face_count();
  const auto input_masters = working.master_count();

  const int uniform = _automatic_subdivision_count(input_faces);
  for (int i = 1; i <= uniform; ++i) {
    throw_if_interrupted(cancelled);
    working.refine();
    emit(5 + static_cast<int>(round_to_int64(20.0 * i / std::max(uniform, 1))));
  }

  LevelResult level0 = _optimize_level(working, progress_callback, 0, true, cancelled);
  level0.record["level"] = 0;
  level0.record["accepted"] = true;
  Record levels = Record::array();
  levels.push_back(level0.record);

  const auto level0_steps = level0.record["accepted_steps"].get<std::int64_t>();
  const auto level0_mean_steps = level0.record["mean_reduction_steps"].get<std::int64_t>();
  const auto level0_relief_steps = level0.record["faceting_relief_steps"].get<std::int64_t>();
  std::int64_t accepted_steps = level0_steps;
  std::int64_t mean_reduction_steps = level0_mean_steps;
  std::int64_t faceting_relief_steps = level0_relief_steps;
  int subdivisions = uniform;
  bool attempted = false, refinement_accepted = false;
  Record skip_reason = nullptr;
  std::int64_t refined_faces = 0, split_edges = 0;
  std::size_t last_accepted = 0;  // index into levels
  const LevelResult* final_level = &level0;
  std::optional<LevelResult> level1;

  for (int round = 0; round < _LOCAL_REFINEMENT_ROUNDS; ++round) {
    const auto marked = _select_error_faces(level0.face_score, _LOCAL_ERROR_FRACTION);
    if (marked.empty()) {
      skip_reason = "no_error_region";
      break;
    }
    PeriodicMesh refined = working.copy();
    const RefinementResult refinement = refined.refine(marked);
    if (refined.face_count() > _MAX_WORKING_FACES) {
      skip_reason = "face_limit";
      break;
    }
    attempted = true;
    const bool allow_relief =
        level0_mean_steps == 0 &&
        (level0_relief_steps > 0 || level0.record["stop_reason"] == "local_curvature_not_improved");
    level1 = _optimize_level(refined, progress_callback, level0_steps, allow_relief, cancelled);
    const auto steps = level1->record["accepted_steps"].get<std::int64_t>();
    level1->record["level"] = 1;
    level1->record["accepted"] = steps > 0;
    levels.push_back(level1->record);
    mean_reduction_steps += level1->record["mean_reduction_steps"].get<std::int64_t>();
    faceting_relief_steps += level1->record["faceting_relief_steps"].get<std::int64_t>();
    if (steps == 0) {
      skip_reason = "no_local_improvement_after_refinement";
      break;
    }
    refinement_accepted = true;
    working = std::move(refined);
    ++subdivisions;
    accepted_steps += steps;
    last_accepted = levels.size() - 1;
    final_level = &*level1;
    refined_faces = refinement.marked_faces;
    split_edges = refinement.split_edges;
  }

  TriangleMesh output = working.to_cell_mesh();
  // The final measure of the working mesh is the accepted level's last one.
  const CurvatureAndError& final_measure = final_level->measure;
  _smoothed_periodic_vertices = working.master_vertices;
  _smoothed_periodic_faces = working.faces;
  _smoothed_periodic_shifts = working.face_shifts;
  _smoothed_periodic_regions = working.face_regions;
  output.point_data["absolute_mean_curvature"] =
      _map_periodic_field_to_mesh(working, final_measure.vertex_curvature, output);
  if (!has_consistent_winding(output.faces)) output.faces = _orient_indexed_faces(output.faces);

  std::int64_t internal_unmatched = 0;
  for (Eigen::Index e = 0; e < final_level->periodic_edge_counts.size(); ++e) {
    if (final_level->periodic_edge_counts(e) != 2) ++internal_unmatched;
  }
  std::int64_t unmatched = 0;
  {
    const Topology read_back = PeriodicMesh::from_mesh(output, ocs).topology();
    for (Eigen::Index e = 0; e < read_back.edge_counts.size(); ++e) {
      if (read_back.edge_counts(e) != 2) ++unmatched;
    }
  }

  Record bounds = Record::array();
  bool clipped = true;
  if (output.vertex_count() > 0) {
    const Points fractional = transform_points(output.vertices, working.inverse_cell_matrix);
    const Eigen::RowVector3d lower = fractional.colwise().minCoeff();
    const Eigen::RowVector3d upper = fractional.colwise().maxCoeff();
    bounds.push_back({lower(0), lower(1), lower(2)});
    bounds.push_back({upper(0), upper(1), upper(2)});
    for (int c = 0; c < 3; ++c) {
      clipped = clipped && lower(c) >= _OUTPUT_CELL_LOWER - _CLIP_TOLERANCE &&
                upper(c) <= _OUTPUT_CELL_UPPER + _CLIP_TOLERANCE;
    }
  }

  const Record& level0_record = levels[0];
  Record info;
  info["algorithm"] = "periodic_adaptive_vgr_v2";
  info["input_faces"] = input_faces;
  info["input_periodic_vertices"] = input_masters;
  info["subdivisions"] = subdivisions;
  info["accepted_steps"] = accepted_steps;
  info["mean_reduction_steps"] = mean_reduction_steps;
  info["faceting_relief_steps"] = faceting_relief_steps;
  info["faceting_relief_used"] = faceting_relief_steps > 0;
  info["faceting_mean_increase_limit_per_step"] = _MAX_FACETING_MEAN_INCREASE_PER_STEP;
  info["faceting_mean_increase_limit_per_level"] = _MAX_FACETING_MEAN_INCREASE_PER_LEVEL;
  info["initial_absolute_mean_curvature"] = level0_record["initial_absolute_mean_curvature"];
  info["initial_rms_curvature"] = level0_record["initial_rms_curvature"];
  info["final_absolute_mean_curvature"] = levels[last_accepted]["final_absolute_mean_curvature"];
  info["final_rms_curvature"] = levels[last_accepted]["final_rms_curvature"];
  info["final_normal_jump_rms"] = levels[last_accepted]["final_normal_jump_rms"];
  info["stop_reason"] = levels[last_accepted]["stop_reason"];
  info["local_refinement_attempted"] = attempted;
  info["local_refinement_accepted"] = refinement_accepted;
  info["local_refinement_skip_reason"] = skip_reason;
  info["locally_refined_faces"] = refined_faces;
  info["locally_split_edges"] = split_edges;
  info["working_periodic_vertices"] = working.master_count();
  info["working_faces"] = working.face_count();
  info["output_vertices"] = output.vertex_count();
  info["output_faces"] = output.face_count();
  info["output_clipped_to_centered_cell"] = clipped;
  info["output_fractional_bounds"] = bounds;
  info["output_fractional_decimals"] = _OUTPUT_FRACTIONAL_DECIMALS;
  info["internal_unmatched_periodic_edges"] = internal_unmatched;
  info["unmatched_periodic_edges"] = unmatched;
  info["all_periodic_edges_manifold"] = unmatched == 0;
  info["curvature_comparable_across_levels"] = false;
  info["levels"] = levels;
  // One cell of the periodic surface: what a structure of N cells has N times.
  info["surface_area_per_cell_mm2"] = surface_area(output);

  s_mesh = std::move(output);
  smoothing_info = std::move(info);
  emit(100);
  return *s_mesh;
}

const TriangleMesh& TPS::smooth_no_pce() { return smooth(); }

}  // namespace vgr_v2
