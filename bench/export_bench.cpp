// The export writers on a smoothed sample: the tiled binary STL streamed over
// n x n x n output cells, and the 3MF of the welded tiling (objects made
// and written).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "vgr_app/cell/translation.hpp"
#include "vgr_app/documents/stl_export_worker.hpp"
#include "vgr_app/documents/three_mf_export.hpp"
#include "vgr_app/documents/three_mf_export_worker.hpp"
#include "vgr_v2/parser.hpp"

namespace {

using namespace vgr_app;
namespace fs = std::filesystem;

struct Sample {
  vgr_v2::CellMatrix cell;
  vgr_v2::TriangleMesh mesh;  // the smoothed cell, centred
};

// Parses and smooths on the first call only, which both benchmarks make before their timed loop.
// The Sample is held in a static, so the returned reference stays valid after the local parser is
// gone.
const Sample& gyroid() {
  static const Sample sample = [] {
    vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/gyroid.lqx");
    vgr_v2::TPS& surface = parser.surfaces.front();
    surface.smooth();
    // The smoothing has to come first, as `s_mesh` is dereferenced here. The single zero origin
    // with bounds of -0.5 to 0.5 gives one centred cell.
    return Sample{surface.ocs, materialize_periodic_mesh(*surface.s_mesh, vgr_v2::Points::Zero(1, 3), surface.ocs,
                                                         {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5})};
  }();
  return sample;
}

// The process id keeps benchmark runs at the same time from writing to each other's files, and
// `name` separates the two formats.
fs::path output(const char* name) {
  return fs::temp_directory_path() / ("vgr_export_bench_" + std::to_string(::getpid()) + "_" + name);
}

void BM_tiled_stl(benchmark::State& state) {
  const Sample& sample = gyroid();
  TranslationState translation;
  const int n = static_cast<int>(state.range(0));
  // The argument counts cells per axis, so the output grows with its cube: 3 gives 27 cells and 6
  // gives 216.
  translation.counts = {n, n, n};
  const auto [lower, upper] = translation.fractional_bounds();
  const vgr_v2::Points origins = translation.fractional_origins();
  const fs::path path = output("tiled.stl");
  TiledStlExport result;
  for (auto _ : state) {
    result = export_tiled_surface_stl(path, sample.mesh, origins, sample.cell, {lower(0), lower(1), lower(2)},
                                      {upper(0), upper(1), upper(2)});
  }
  state.counters["triangles"] = static_cast<double>(result.triangle_count);
  // The rate multiplies the size of one file by the iterations and divides by the measured time: 2
  // MiB written 10 times in 4 s gives 5 MiB/s.
  state.counters["MiB/s"] = benchmark::Counter(static_cast<double>(result.byte_count) / (1024.0 * 1024.0),
                                               benchmark::Counter::kIsIterationInvariantRate);
  fs::remove(path);
}
BENCHMARK(BM_tiled_stl)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_tiled_3mf(benchmark::State& state) {
  const Sample& sample = gyroid();
  TranslationState translation;
  const int n = static_cast<int>(state.range(0));
  translation.counts = {n, n, n};
  const auto [lower, upper] = translation.fractional_bounds();
  const vgr_v2::Points origins = translation.fractional_origins();
  const fs::path path = output("tiled.3mf");
  ThreeMfExport result;
  for (auto _ : state) {
    // The objects are rebuilt in each iteration, so their making counts towards the time as well
    // as the writing. Every pass writes to the same path, and the file is removed after the last.
    result = write_3mf(path, tiled_surface_3mf_objects(sample.mesh, origins, sample.cell,
                                                       {lower(0), lower(1), lower(2)}, {upper(0), upper(1), upper(2)}));
  }
  state.counters["triangles"] = static_cast<double>(result.triangle_count);
  state.counters["bytes"] = static_cast<double>(result.byte_count);
  fs::remove(path);
}
BENCHMARK(BM_tiled_3mf)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
