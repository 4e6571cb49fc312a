// Cutting periodic meshes to the centred cell: a finely triangulated periodic
// sheet that crosses all six cell faces, at working-mesh sizes.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <numbers>

#include "vgr_v2/cell_cut.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "tests/vgr_v2/surface_fixtures.hpp"

namespace {

using namespace vgr_v2;

// z = x + 0.3 + a wave, over one period of an n x n grid (2 n^2 faces): the
// sheet is closed on the 3-torus and crosses every face of the window.
PeriodicMesh wavy_tilted_sheet(int n) {
  CellMatrix m;
  m << 2.0, 0.0, 0.0, 0.4, 1.5, 0.0, -0.3, 0.2, 1.8;
  return testing::periodic_graph(
      n,
      [](double x, double y) {
        return x + 0.3 + 0.1 * std::sin(2.0 * std::numbers::pi * x) * std::cos(2.0 * std::numbers::pi * y);
      },
      m);
}

void BM_to_cell_mesh(benchmark::State& state) {
  const PeriodicMesh mesh = wavy_tilted_sheet(static_cast<int>(state.range(0)));
  std::int64_t output_faces = 0;
  for (auto _ : state) {
    const TriangleMesh cut = mesh.to_cell_mesh();
    output_faces = cut.face_count();
    benchmark::DoNotOptimize(cut.vertices.data());
  }
  state.counters["faces"] = static_cast<double>(mesh.face_count());
  state.counters["output_faces"] = static_cast<double>(output_faces);
  // Seconds per input face (shown with an SI prefix, "n" = ns/face).
  state.counters["per_face"] = benchmark::Counter(static_cast<double>(mesh.face_count()),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

}  // namespace

// 2 n^2 faces: about 10k, 100k and 400k.
BENCHMARK(BM_to_cell_mesh)->Arg(71)->Arg(224)->Arg(447)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
