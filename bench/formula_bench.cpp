// Speed of the periodic Fourier fit: the whole fit of each quality profile on
// the smoothed samples/gyroid.lqx, and the normal equations (DtD, Dt t) of
// the "detailed" size on one thread and on all of them.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "vgr_app/formula/fourier_formula.hpp"
#include "vgr_v2/threads.hpp"
#include "vgr_v2/parser.hpp"

namespace {

using namespace vgr_app;

const vgr_v2::TPS& smoothed_gyroid() {
  static const vgr_v2::TPS surface = [] {
    vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/gyroid.lqx");
    vgr_v2::TPS first = parser.surfaces.front();
    first.smooth();
    return first;
  }();
  return surface;
}

void BM_FitFormula(benchmark::State& state, const char* quality) {
  const vgr_v2::TPS& surface = smoothed_gyroid();
  FourierFormulaModel model;
  for (auto _ : state) {
    model = fit_periodic_fourier(*surface.s_mesh, surface.ocs, {quality, false});
    benchmark::DoNotOptimize(model.constant);
  }
  state.counters["vertices"] = static_cast<double>(surface.s_mesh->vertex_count());
  state.counters["fit_rows"] = static_cast<double>(3 * model.sample_count);
  state.counters["coefficients"] = static_cast<double>(model.coefficient_count);
  state.counters["rms_error_mm"] = model.rms_error_mm;
  state.counters["threads"] = vgr_v2::thread_count();
}
BENCHMARK_CAPTURE(BM_FitFormula, compact, "compact")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FitFormula, balanced, "balanced")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FitFormula, detailed, "detailed")->Unit(benchmark::kMillisecond)->UseRealTime();

// 12,000 rows by 729 columns; argument: threads (0 = all).
void BM_NormalEquations(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? vgr_v2::thread_count() : static_cast<int>(state.range(0));
  std::mt19937 generator(1);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  Eigen::MatrixXd design(12000, 729);
  for (Eigen::Index i = 0; i < design.size(); ++i) design.data()[i] = value(generator);
  const Eigen::VectorXd targets = Eigen::VectorXd::Constant(12000, 0.5);
  for (auto _ : state) {
    auto equations = _normal_equations(design, targets, threads);
    benchmark::DoNotOptimize(equations.first.data());
  }
  state.counters["threads"] = threads;
  // Multiply-adds of the upper triangle.
  const double flops = 12000.0 * 729.0 * 730.0;
  state.counters["GFLOPS"] = benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NormalEquations)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
