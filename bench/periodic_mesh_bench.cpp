// Periodic mesh speed: building from a surface with its topology, the
// topology alone, and uniform refinement up to about 400,000 faces.
//
//   build/bench/periodic_mesh_bench --benchmark_counters_tabular=true
//
// Counter time_per_face is the time per face of the result.
#include <benchmark/benchmark.h>

#include <vector>

#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/tps.hpp"

namespace {

using vgr_v2::PeriodicMesh;
using vgr_v2::Points;

// An n x n grid of square rings on the plane z = 0.5 of a cubic cell: a
// periodic torus of 4 n^2 fan triangles.
vgr_v2::TPS plane_grid(int n) {
  std::vector<Points> rings;
  rings.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  const double h = 1.0 / n;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      Points ring(4, 3);
      ring << i * h, j * h, 0.5, (i + 1) * h, j * h, 0.5, (i + 1) * h, (j + 1) * h, 0.5, i * h, (j + 1) * h, 0.5;
      rings.push_back(ring);
    }
  }
  return vgr_v2::TPS("bench", "plane_#1", "grid", {10, 10, 10}, {90, 90, 90}, rings);
}

// Wall time per face of the result, shown with an SI prefix ("150ns").
void set_per_face(benchmark::State& state, std::int64_t faces) {
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["time_per_face"] = benchmark::Counter(
      static_cast<double>(faces), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// from_surface + topology for a grid of n x n rings (4 n^2 faces).
void BM_FromSurfaceAndTopology(benchmark::State& state) {
  const auto surface = plane_grid(static_cast<int>(state.range(0)));
  std::int64_t faces = 0;
  for (auto _ : state) {
    const PeriodicMesh mesh = PeriodicMesh::from_surface(surface);
    const auto topology = mesh.topology();
    benchmark::DoNotOptimize(topology.edge_counts.data());
    faces = mesh.face_count();
  }
  set_per_face(state, faces);
}
BENCHMARK(BM_FromSurfaceAndTopology)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

void BM_Topology(benchmark::State& state) {
  const PeriodicMesh mesh = PeriodicMesh::from_surface(plane_grid(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    const auto topology = mesh.topology();
    benchmark::DoNotOptimize(topology.adjacency.data());
  }
  set_per_face(state, mesh.face_count());
}
BENCHMARK(BM_Topology)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

// Uniform refinement levels from 400 faces: 1,600, 6,400, ..., 409,600 faces.
void BM_UniformRefine(benchmark::State& state) {
  const PeriodicMesh base = PeriodicMesh::from_surface(plane_grid(10));
  const int levels = static_cast<int>(state.range(0));
  PeriodicMesh start = base.copy();
  for (int l = 0; l + 1 < levels; ++l) start.refine();
  std::int64_t faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PeriodicMesh mesh = start.copy();
    state.ResumeTiming();
    mesh.refine();
    faces = mesh.face_count();
    benchmark::DoNotOptimize(mesh.faces.data());
  }
  set_per_face(state, faces);
}
BENCHMARK(BM_UniformRefine)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
