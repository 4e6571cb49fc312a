// The minimal-surface refinement of smoothed ring files: Schwarz P, D and the
// gyroid sampled on a coarse (6^3) and a fine (16^3) grid in a cubic cell of
// edge 10, and on the 8^3 grid in a triclinic cell (written by
// `generate_samples --minimal-surface-rings`). The smoothing is set-up; the
// refinement is timed. Counters: the area error against the exact area of
// the minimal surface (cubic files, in percent) before and after, the area
// before and after, mean and maximum |H| before and after, iterations,
// working faces and the volume difference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "vgr_v2/minimal_surface.hpp"
#include "vgr_v2/parser.hpp"
#include "vgr_v2/tps.hpp"

namespace {

using namespace vgr_v2;

const std::filesystem::path RINGS = VGR_MINIMAL_SURFACE_RINGS_DIR;

// Exact areas per cubic cell of edge a, in units of a^2; 0 for the oblique cells.
struct RingFile {
  const char* name;
  double exact_area;
};
constexpr RingFile FILES[] = {
    {"schwarz_p_coarse", 2.345107}, {"schwarz_p_fine", 2.345107}, {"schwarz_d_coarse", 3.837785},
    {"schwarz_d_fine", 3.837785},   {"gyroid_coarse", 3.091444},  {"gyroid_fine", 3.091444},
    {"oblique_schwarz_p", 0.0},     {"oblique_schwarz_d", 0.0},   {"oblique_gyroid", 0.0},
};

// One smoothed surface per file, made once.
const TPS& smoothed(const std::string& name) {
  static std::map<std::string, Parser> parsers;
  auto it = parsers.find(name);
  if (it == parsers.end()) {
    it = parsers.emplace(name, Parser((RINGS / (name + ".lqx")).string())).first;
    it->second.surfaces.at(0).smooth();
  }
  return it->second.surfaces.at(0);
}

void BM_RefineMinimalSurface(benchmark::State& state) {
  const RingFile& file = FILES[state.range(0)];
  state.SetLabel(file.name);
  const TPS& surface = smoothed(file.name);
  Record record;
  for (auto _ : state) {
    MinimalSurfaceResult result = refine_minimal_surface(surface);
    benchmark::DoNotOptimize(result.mesh.vertices.data());
    record = std::move(result.record);
  }
  const double before = record["area_before"].get<double>(), after = record["area_after"].get<double>();
  state.counters["area_before"] = before;
  state.counters["area_after"] = after;
  if (file.exact_area > 0.0) {
    const double exact = file.exact_area * 100.0;
    state.counters["area_error_before_pct"] = 100.0 * (before / exact - 1.0);
    state.counters["area_error_after_pct"] = 100.0 * (after / exact - 1.0);
  }
  state.counters["mean_H_before"] = record["mean_absolute_curvature_before"].get<double>();
  state.counters["mean_H_after"] = record["mean_absolute_curvature_after"].get<double>();
  state.counters["max_H_before"] = record["max_absolute_curvature_before"].get<double>();
  state.counters["max_H_after"] = record["max_absolute_curvature_after"].get<double>();
  state.counters["iterations"] = record["iterations"].get<double>();
  state.counters["faces"] = record["working_faces"].get<double>();
  state.counters["volume_difference"] = record["volume_difference"].get<double>();
  state.counters["seconds"] = record["elapsed_seconds"].get<double>();
}
BENCHMARK(BM_RefineMinimalSurface)->DenseRange(0, std::size(FILES) - 1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
