// The NURBS Surface of the gyroid sample: the patch filling and sewing on one
// thread and on all hardware threads, the whole fit (also of the large
// gyroid, with the fit's accuracy), and the tiling of the fitted surface over
// 2 x 1 x 1 cells.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "vgr_app/cad/nurbs/edge_fitting.hpp"
#include "vgr_app/cad/nurbs/nurbs_surface.hpp"
#include "vgr_app/cad/nurbs/occt_messages.hpp"
#include "vgr_app/cad/nurbs/patch_filling.hpp"
#include "vgr_app/cad/nurbs/surface_transform.hpp"
#include "vgr_v2/parser.hpp"

namespace {

using namespace vgr_app;

constexpr FractionalBound LOWER{-0.5, -0.5, -0.5};
constexpr FractionalBound UPPER{0.5, 0.5, 0.5};

struct Midsurface {
  vgr_v2::TriangleMesh mesh;
  vgr_v2::CellMatrix cell;
  PeriodicPatchSource source;
  vgr_v2::IndexVector patch_ids;
};

// The sample's canonical midsurface and ring atlas, read and smoothed once.
const Midsurface& midsurface(const std::string& sample) {
  static std::map<std::string, std::unique_ptr<Midsurface>> cache;
  auto& entry = cache[sample];
  if (!entry) {
    _silence_occt_messages();
    vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/" + sample + ".lqx");
    vgr_v2::TPS& surface = parser.surfaces.front();
    surface.smooth_no_pce();
    entry = std::make_unique<Midsurface>();
    Midsurface& m = *entry;
    m.cell = surface.ocs;
    m.mesh = materialize_periodic_mesh(*surface.s_mesh, vgr_v2::Points::Zero(1, 3), m.cell, LOWER, UPPER);
    m.source = *periodic_patch_source(surface);
    // The labelling after the refinement, so that every build succeeds.
    m.patch_ids = *generate_nurbs_surface(m.mesh, &m.source, m.cell, LOWER, UPPER).model->source_patch_ids;
  }
  return *entry;
}

const Midsurface& gyroid() { return midsurface("gyroid"); }

// Argument: threads (0 = all hardware threads).
void BM_patch_filling(benchmark::State& state) {
  const Midsurface& mid = gyroid();
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                         : static_cast<int>(std::thread::hardware_concurrency());
  const double tolerance = _fit_tolerance(mid.mesh.vertices);
  std::int64_t faces = 0;
  for (auto _ : state) {
    faces = _build_adaptive_patch_surface(mid.mesh, mid.patch_ids, tolerance, {}, mid.cell, LOWER, UPPER, threads)
                .faces_built;
  }
  state.counters["threads"] = threads;
  state.counters["patches"] = static_cast<double>(faces);
}
BENCHMARK(BM_patch_filling)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The whole fit of a sample, with its accuracy relative to the cell edge.
void BM_generate_nurbs_surface(benchmark::State& state, const std::string& sample) {
  const Midsurface& mid = midsurface(sample);
  vgr_v2::Record info;
  for (auto _ : state) info = generate_nurbs_surface(mid.mesh, &mid.source, mid.cell, LOWER, UPPER).info;
  const double edge = mid.cell.row(0).norm();
  state.counters["rms_per_cell_edge"] = info["approximation_rms_mm"].get<double>() / edge;
  state.counters["max_per_cell_edge"] = info["approximation_max_mm"].get<double>() / edge;
  state.counters["patches"] = info["nurbs_patch_count"].get<double>();
  state.counters["splits"] = info["adaptive_patch_splits"].get<double>();
}
BENCHMARK_CAPTURE(BM_generate_nurbs_surface, gyroid, std::string("gyroid"))
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_generate_nurbs_surface, large_gyroid, std::string("large_gyroid"))
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_tile_two_cells(benchmark::State& state) {
  const Midsurface& mid = gyroid();
  static const auto model = generate_nurbs_surface(mid.mesh, &mid.source, mid.cell, LOWER, UPPER).model;
  vgr_v2::Points origins(2, 3);
  origins << -0.5, 0, 0, 0.5, 0, 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        transform_nurbs_surface(model, mid.cell, mid.cell, origins, {-1.0, -0.5, -0.5}, UPPER).model.get());
  }
}
BENCHMARK(BM_tile_two_cells)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
