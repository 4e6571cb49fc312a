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

// Scores in ascending order by an LSD radix sort on the key bits: the
// selection runs once or twice per accepted step, so it must stay linear.
std::vector<double> sorted_ascending(const std::vector<double>& values) {
  const std::size_t n = values.size();
  std::vector<std::uint64_t> keys(n), scratch(n);
  for (std::size_t i = 0; i < n; ++i) keys[i] = sort_key(values[i]);
  constexpr int bits = 11;
  constexpr std::size_t buckets = std::size_t{1} << bits;
  std::vector<std::size_t> count(buckets);
  for (int shift = 0; shift < 64; shift += bits) {
    std::fill(count.begin(), count.end(), 0);
    for (const auto k : keys) ++count[(k >> shift) & (buckets - 1)];
    if (count[(keys.empty() ? 0 : (keys[0] >> shift)) & (buckets - 1)] == n) continue;  // one bucket: nothing moves
    std::size_t sum = 0;
    for (auto& c : count) {
      const auto here = c;
      c = sum;
      sum += here;
    }
    for (const auto k : keys) scratch[count[(k >> shift) & (buckets - 1)]++] = k;
    keys.swap(scratch);
  }
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = keys[i];
    const std::uint64_t b = (k & 0x8000000000000000ull) ? (k & 0x7fffffffffffffffull) : ~k;
    std::memcpy(&out[i], &b, sizeof b);
  }
  return out;
}

// Masters joined by a periodic edge, as compressed rows; built once per level.
struct MasterNeighbours {
  std::vector<std::int64_t> offsets;
  std::vector<std::int64_t> neighbours;

  MasterNeighbours(std::int64_t masters, const Topology& topology) {
    AdjacencyList graph = build_adjacency(masters, topology.edge_descriptors.rows(), [&](std::int64_t e) {
      return std::pair{topology.edge_descriptors(e, 0), topology.edge_descriptors(e, 1)};
    });
    offsets = std::move(graph.offsets);
    neighbours = std::move(graph.neighbours);
  }
};

Vector tapered_weights(const std::vector<std::int64_t>& marked_faces, const Indices& faces,
                       const MasterNeighbours& graph) {
  const auto M = static_cast<Eigen::Index>(graph.offsets.size() - 1);
  // Ring of each master: 0 core, 1, 2, or 3 for untouched.
  std::vector<std::uint8_t> ring(static_cast<std::size_t>(M), 3);
  std::vector<std::int64_t> current, next;
  for (const auto f : marked_faces) {
    for (int k = 0; k < 3; ++k) {
      const auto m = faces(f, k);
      if (ring[static_cast<std::size_t>(m)] != 0) {
        ring[static_cast<std::size_t>(m)] = 0;
        current.push_back(m);
      }
    }
  }
  for (std::uint8_t level = 1; level <= 2; ++level) {
    next.clear();
    for (const auto m : current) {
      for (auto j = graph.offsets[static_cast<std::size_t>(m)]; j < graph.offsets[static_cast<std::size_t>(m) + 1]; ++j) {
        const auto n = graph.neighbours[static_cast<std::size_t>(j)];
        if (ring[static_cast<std::size_t>(n)] == 3) {
          ring[static_cast<std::size_t>(n)] = level;
          next.push_back(n);
        }
      }
    }
    current.swap(next);
  }
  static constexpr double weight_of_ring[4] = {1.0, 0.5, 0.25, 0.0};
  Vector weights(M);
  for (Eigen::Index i = 0; i < M; ++i) weights(i) = weight_of_ring[ring[static_cast<std::size_t>(i)]];
  return weights;
}

double relative_change(double from, double to) { return (from - to) / std::max(std::fabs(from), EPS); }

}  // namespace

std::vector<std::int64_t> _select_error_faces(const Vector& face_score, double error_fraction) {
  const auto F = face_score.size();
  std::vector<double> scores(static_cast<std::size_t>(F));
  double total = 0.0;
  for (Eigen::Index f = 0; f < F; ++f) {
    const double s = std::isfinite(face_score(f)) ? face_score(f) : 0.0;
    scores[static_cast<std::size_t>(f)] = s;
    total += s;
  }
  std::vector<std::int64_t> selected;
  if (total <= EPS) return selected;
  const std::vector<double> ascending = sorted_ascending(scores);
  const double target = error_fraction * total;
  double running = 0.0;
  double cutoff = ascending.front();  // the last position in descending order
  for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) {
    running += *it;
    if (running >= target) {
      cutoff = *it;
      break;
    }
  }
  const double threshold = cutoff - relative_tolerance(cutoff);
  for (Eigen::Index f = 0; f < F; ++f) {
    if (scores[static_cast<std::size_t>(f)] >= threshold) selected.push_back(f);
  }
  return selected;
}

Vector _smoothing_weights(const std::vector<std::int64_t>& marked_faces, const PeriodicMesh& periodic,
                          const Topology& topology) {
  const MasterNeighbours graph(periodic.master_count(), topology);
  return tapered_weights(marked_faces, periodic.faces, graph);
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
  const MasterNeighbours graph(periodic.master_count(), topology);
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
  Points positions(M, 3);
  Points displacement(M, 3);
  std::vector<std::int64_t> movable;

  while (accepted < _SAFETY_STEP_LIMIT) {
    bool taken = false;
    bool some_movable = false;
    for (std::size_t ri = r; ri < _LOCAL_REGION_FRACTIONS.size() && !taken; ++ri) {
      const auto marked = _select_error_faces(current.face_score, _LOCAL_REGION_FRACTIONS[ri]);
      marked_at_stop = static_cast<std::int64_t>(marked.size());
      if (marked.empty()) continue;
      const Vector weights = tapered_weights(marked, periodic.faces, graph);
      movable.clear();
      for (Eigen::Index i = 0; i < M; ++i) {
        if (weights(i) > 0.0 && current.weight_sum(i) > EPS) movable.push_back(i);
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
        positions = periodic.master_vertices;
        for (const auto i : movable) {
          const double scale = factor * weights(i);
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

  s_mesh = std::move(output);
  smoothing_info = std::move(info);
  emit(100);
  return *s_mesh;
}

const TriangleMesh& TPS::smooth_no_pce() { return smooth(); }

}  // namespace vgr_v2
