// Reading speed and memory: one LQX file read into its surfaces (rings,
// triangulation, meshes and topology summary), once.
//
//   /usr/bin/time -v build/bench/reading_bench FILE
//
// FILE defaults to the large gyroid sample; bench/large_ring_file.py writes
// files of millions of rings. Counters: the file's size, the process's peak
// resident size after reading (getrusage, also in the maximum resident size
// of /usr/bin/time), their ratio, and the faces read.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "vgr_v2/parser.hpp"

namespace {

std::string file_to_read = std::string(VGR_SAMPLES_DIR) + "/large_gyroid.lqx";

double peak_resident_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // kilobytes on Linux
}

void BM_ReadFile(benchmark::State& state) {
  std::int64_t faces = 0;
  for (auto _ : state) {
    const vgr_v2::Parser parser(file_to_read);
    faces = 0;
    for (const auto& surface : parser.surfaces) faces += surface.facets.rows();
    benchmark::DoNotOptimize(faces);
  }
  const double size = static_cast<double>(std::filesystem::file_size(file_to_read));
  state.counters["file_bytes"] = size;
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["peak_rss_bytes"] = peak_resident_bytes();
  state.counters["peak_rss_per_file_byte"] = peak_resident_bytes() / size;
}
BENCHMARK(BM_ReadFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) file_to_read = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
