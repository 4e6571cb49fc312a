// Speed of the smoothing's hot path: one candidate measure on a prepared
// connectivity, per face, for working meshes of 10k to 400k faces, on one
// thread and on all (the second argument: 1, or 0 for thread_count()); the
// error-face selection and the tapered weights of a sample's first level; and
// the whole smoothing of every sample file on one thread and on all; and the
// steps that follow the levels (cut to the centred cell, curvature field
// transfer, read-back edge count) on a sample's final working mesh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "vgr_v2/curvature_fields.hpp"
#include "vgr_v2/curvature_measure.hpp"
#include "vgr_v2/detail/cell_cut.hpp"
#include "vgr_v2/detail/periodic_mesh.hpp"
#include "vgr_v2/parser.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/smoothing.hpp"
#include "vgr_v2/threads.hpp"
#include "vgr_v2/tps.hpp"
#include "tests/vgr_v2/smoothing_fixtures.hpp"

namespace {

using namespace vgr_v2;

struct Prepared {
  PeriodicMesh mesh;
  Topology topology;
};

// Meshes as the smoothing builds them: a coarse sheet refined uniformly, or a
// fine sheet straight from its rings.
Prepared prepared(int rings_per_side, int refinements) {
  PeriodicMesh mesh = PeriodicMesh::from_surface(testing::wavy_sheet(rings_per_side, 0.1));
  for (int i = 0; i < refinements; ++i) mesh.refine();
  Topology topology = mesh.topology();
  return {std::move(mesh), std::move(topology)};
}

// The shared machine's other load only ever adds time: the minimum over
// repetitions is the figure to compare.
double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

template <typename T>
double bytes(const T& m) {
  return static_cast<double>(m.size() * sizeof(typename T::Scalar));
}

void measure_counters(benchmark::State& state, const Prepared& p, const CurvatureMeasure& measure,
                      const CurvatureAndError& out) {
  const double F = static_cast<double>(p.mesh.face_count());
  state.counters["faces"] = F;
  state.counters["ns_per_face"] =
      benchmark::Counter(F * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // The measure's own arrays: prepared connectivity, scratch and the result.
  const double record = bytes(out.laplacian) + bytes(out.weight_sum) + bytes(out.vertex_area) +
                        bytes(out.vertex_curvature) + bytes(out.face_score);
  state.counters["measure_bytes_per_face"] = (static_cast<double>(measure.working_bytes()) + record) / F;
  // The working mesh itself and its topology.
  const double mesh = bytes(p.mesh.master_vertices) + bytes(p.mesh.faces) + bytes(p.mesh.face_shifts) +
                      (p.mesh.face_regions ? bytes(*p.mesh.face_regions) : 0.0);
  const double topology = bytes(p.topology.edge_descriptors) + bytes(p.topology.face_edge_ids) +
                          bytes(p.topology.edge_counts) + bytes(p.topology.first_occurrences) +
                          bytes(p.topology.manifold_edge_ids) + bytes(p.topology.adjacency);
  state.counters["mesh_topology_bytes_per_face"] = (mesh + topology) / F;
}

int threads_of(std::int64_t argument) { return argument == 0 ? thread_count() : static_cast<int>(argument); }

// One candidate measure after another on a prepared level.
void run_candidate_measures(benchmark::State& state, const Prepared& p) {
  CurvatureMeasure measure(p.mesh, p.topology, threads_of(state.range(1)));
  state.counters["threads"] = measure.threads();
  CurvatureAndError out;
  measure.measure(p.mesh.master_vertices, out);
  for (auto _ : state) {
    measure.measure(p.mesh.master_vertices, out);
    benchmark::DoNotOptimize(out.mean_absolute_curvature);
  }
  measure_counters(state, p, measure, out);
}

// Refined: 256 faces x 4^k (16k, 65k, 262k faces).
void BM_CandidateMeasureRefined(benchmark::State& state) {
  run_candidate_measures(state, prepared(8, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CandidateMeasureRefined)
    ->ArgsProduct({{3, 4, 5}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of);

// Straight from rings: 4 n^2 faces (10k, 40k, 100k, 400k faces).
void BM_CandidateMeasureRings(benchmark::State& state) {
  run_candidate_measures(state, prepared(static_cast<int>(state.range(0)), 0));
}
BENCHMARK(BM_CandidateMeasureRings)
    ->ArgsProduct({{50, 100, 158, 316}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of);

// The per-level preparation (topology excluded), for comparison.
void BM_PrepareLevel(benchmark::State& state) {
  const Prepared p = prepared(static_cast<int>(state.range(0)), 0);
  for (auto _ : state) {
    CurvatureMeasure measure(p.mesh, p.topology);
    benchmark::DoNotOptimize(&measure);
  }
  state.counters["faces"] = static_cast<double>(p.mesh.face_count());
}
BENCHMARK(BM_PrepareLevel)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

// A sample's first level as the smoothing builds it: the mesh uniformly
// subdivided, its topology and its measure.
struct SampleLevel {
  Prepared prepared;
  CurvatureAndError measure;
};
const SampleLevel& sample_level(const std::string& name) {
  static std::map<std::string, SampleLevel> levels;
  auto found = levels.find(name);
  if (found == levels.end()) {
    const Parser parser((std::filesystem::path(VGR_SAMPLES_DIR) / (name + ".lqx")).string());
    PeriodicMesh mesh = PeriodicMesh::from_surface(parser.surfaces.front());
    for (int i = _automatic_subdivision_count(mesh.face_count()); i > 0; --i) mesh.refine();
    Topology topology = mesh.topology();
    CurvatureAndError measure = _curvature_and_error(mesh, topology);
    found = levels.emplace(name, SampleLevel{{std::move(mesh), std::move(topology)}, std::move(measure)}).first;
  }
  return found->second;
}

// Selection of the faces to move, as every step of a level makes it.
void BM_SelectErrorFaces(benchmark::State& state, const std::string& name) {
  const SampleLevel& level = sample_level(name);
  std::size_t selected = 0;
  for (auto _ : state) {
    selected = _select_error_faces(level.measure.face_score, _LOCAL_REGION_FRACTIONS[0]).size();
    benchmark::DoNotOptimize(selected);
  }
  const double F = static_cast<double>(level.prepared.mesh.face_count());
  state.counters["faces"] = F;
  state.counters["selected"] = static_cast<double>(selected);
  state.counters["ns_per_face"] =
      benchmark::Counter(F * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The tapered weights of that selection (this entry point also builds the
// master graph, which a level builds once).
void BM_SmoothingWeights(benchmark::State& state, const std::string& name) {
  const SampleLevel& level = sample_level(name);
  const auto marked = _select_error_faces(level.measure.face_score, _LOCAL_REGION_FRACTIONS[0]);
  for (auto _ : state) {
    const Vector weights = _smoothing_weights(marked, level.prepared.mesh, level.prepared.topology);
    benchmark::DoNotOptimize(weights.data());
  }
  const double F = static_cast<double>(level.prepared.mesh.face_count());
  state.counters["faces"] = F;
  state.counters["ns_per_face"] =
      benchmark::Counter(F * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole smoothing of each structure of each sample file, on one thread
// (argument 1) or on all (0).
void BM_SmoothSample(benchmark::State& state, const std::string& path, std::size_t structure) {
  const Parser parser(path);
  set_thread_count(threads_of(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    TPS surface = parser.surfaces[structure];
    state.ResumeTiming();
    surface.smooth_no_pce();
    benchmark::DoNotOptimize(surface.s_mesh);
    state.counters["working_faces"] = surface.smoothing_info["working_faces"].get<double>();
    state.counters["accepted_steps"] = surface.smoothing_info["accepted_steps"].get<double>();
  }
  state.counters["threads"] = thread_count();
  set_thread_count(0);
}

// A sample's smoothed working mesh, its final measure and its cut.
struct Finished {
  PeriodicMesh working;
  CurvatureAndError measure;
  TriangleMesh output;
};
const Finished& finished(const std::string& name) {
  static std::map<std::string, Finished> done;
  auto found = done.find(name);
  if (found == done.end()) {
    TPS surface = Parser((std::filesystem::path(VGR_SAMPLES_DIR) / (name + ".lqx")).string()).surfaces.front();
    surface.smooth_no_pce();
    PeriodicMesh working(*surface._smoothed_periodic_vertices, *surface._smoothed_periodic_faces,
                         *surface._smoothed_periodic_shifts, surface.ocs);
    CurvatureAndError measure = _curvature_and_error(working);
    TriangleMesh output = *surface.s_mesh;
    found = done.emplace(name, Finished{std::move(working), std::move(measure), std::move(output)}).first;
  }
  return found->second;
}

// Steps after the levels: 0 the cut, 1 the field transfer (on one thread,
// argument 1, or on all, 0), 2 the read-back count of unmatched edges.
void BM_AfterLevels(benchmark::State& state, const std::string& name, int step) {
  const Finished& f = finished(name);
  set_thread_count(threads_of(state.range(0)));
  for (auto _ : state) {
    if (step == 0) {
      bool consistent = false;
      const TriangleMesh cut = _cut_to_cell(f.working, MAX_CELL_IMAGE_FACES, consistent);
      benchmark::DoNotOptimize(cut.faces.data());
    } else if (step == 1) {
      const Vector field = _map_periodic_field_to_mesh(f.working, f.measure.vertex_curvature, f.output);
      benchmark::DoNotOptimize(field.data());
    } else {
      benchmark::DoNotOptimize(_unmatched_periodic_edge_count(f.output, f.working.cell_matrix));
    }
  }
  state.counters["working_faces"] = static_cast<double>(f.working.face_count());
  state.counters["output_vertices"] = static_cast<double>(f.output.vertex_count());
  state.counters["threads"] = thread_count();
  set_thread_count(0);
}

int register_samples() {
  const std::filesystem::path directory(VGR_SAMPLES_DIR);
  if (!std::filesystem::is_directory(directory)) return 0;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().extension() == ".lqx") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const Parser parser(file.string());
    for (std::size_t s = 0; s < parser.surfaces.size(); ++s) {
      benchmark::RegisterBenchmark(("BM_SmoothSample/" + file.stem().string() + "/" + std::to_string(s + 1)).c_str(),
                                   BM_SmoothSample, file.string(), s)
          ->Arg(1)
          ->Arg(0)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (const std::string name : {"schwarz_p", "large_gyroid"}) {
    if (!std::filesystem::exists(directory / (name + ".lqx"))) continue;
    benchmark::RegisterBenchmark(("BM_SelectErrorFaces/" + name).c_str(), BM_SelectErrorFaces, name)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_SmoothingWeights/" + name).c_str(), BM_SmoothingWeights, name)
        ->Unit(benchmark::kMicrosecond);
    const char* steps[] = {"BM_CutToCell/", "BM_MapField/", "BM_ReadBackCount/"};
    for (int step = 0; step < 3; ++step) {
      auto* b = benchmark::RegisterBenchmark((steps[step] + name).c_str(), BM_AfterLevels, name, step)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
      b->Arg(1);
      if (step == 1) b->Arg(0);
    }
  }
  return 0;
}
const int registered = register_samples();

}  // namespace

BENCHMARK_MAIN();
