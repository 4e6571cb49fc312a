// Mesh solids: one safe-thickness probe (the whole solidification with the
// layer test and the validation, without the record), the whole
// safe-thickness search, the inversion Boolean, and the thickness search for
// a target volume fraction (the safe-thickness search plus its bisection).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "tests/vgr_app/solids/solid_fixtures.hpp"
#include "vgr_app/solids/maximum_safe_thickness.hpp"
#include "vgr_app/solids/mesh_solidification.hpp"
#include "vgr_app/solids/volume_fraction_search.hpp"

namespace {

using namespace vgr_app;

// One cached benchmark input. The mid-surface is derived from the other members: cell_mesh copied
// to each origin and clipped to the box from lower to upper. cell_mesh and origins are kept beside
// it because BM_inversion hands their addresses to the solidification, so they must live as long
// as the entry.
struct Arrangement {
  vgr_v2::CellMatrix cell;
  vgr_v2::TriangleMesh mid_surface;
  FractionalBound lower, upper;
  vgr_v2::TriangleMesh cell_mesh;  // what the mid-surface was materialised from
  vgr_v2::Points origins;
};

// A smoothed sample over n x n x n cells centred on the origin.
const Arrangement& arrangement(const std::string& name, int cells) {
  // Parsing and smoothing are paid once per name and cell count, on the first request. Inserting
  // into a std::map leaves references to its other entries valid, so a benchmark may hold the
  // returned reference while later ones add theirs.
  static std::map<std::pair<std::string, int>, Arrangement> cache;
  auto& entry = cache[{name, cells}];
  // operator[] has just default-constructed a new entry, so an empty mid-surface means "not built
  // yet". If the building throws, the entry stays empty and the next request tries again.
  if (entry.mid_surface.empty()) {
    vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/" + name);
    vgr_v2::TPS& surface = parser.surfaces.front();
    surface.smooth();
    vgr_v2::Points origins(cells * cells * cells, 3);
    // Places the origins symmetrically about zero: 0 for one cell, -0.5 and 0.5 for two, -1, 0 and
    // 1 for three.
    const double first = -(cells - 1) / 2.0;
    for (int i = 0; i < origins.rows(); ++i) {
      // Reads i as a three-digit number in base cells, the last axis running fastest. With cells =
      // 2, i = 5 gives the digits 1, 0, 1 and so the origin (0.5, -0.5, 0.5).
      origins.row(i) << first + i / (cells * cells), first + i / cells % cells, first + i % cells;
    }
    const double half = cells / 2.0;
    // The mid-surface is left empty here and filled by the next statement, which reads the bounds
    // from the entry and so needs them assigned first. The smoothed mesh is copied because the
    // parser that owns the surface ends with this block.
    entry = {surface.ocs, {}, {-half, -half, -half}, {half, half, half}, *surface.s_mesh, origins};
    entry.mid_surface = materialize_periodic_mesh(*surface.s_mesh, origins, surface.ocs, entry.lower, entry.upper);
  }
  return entry;
}

// Reports the size of the input mesh, not of the solid, so that times of different samples can be
// set against it.
void count_faces(benchmark::State& state, const vgr_v2::TriangleMesh& mesh) {
  state.counters["faces"] = static_cast<double>(mesh.face_count());
}

void BM_probe(benchmark::State& state, const char* name, int cells, double thickness) {
  // Fetched before the timed loop, so building the arrangement does not count.
  const Arrangement& a = arrangement(name, cells);
  for (auto _ : state) {
    try {
      _check_mesh_solidification(a.mid_surface, thickness, a.cell, a.lower, a.upper);
    } catch (const std::invalid_argument&) {
      // Crossing layers: the probe ends at the layer test.
    }
  }
  count_faces(state, a.mid_surface);
}

// Two sheets whose layers cross from a thickness of 0.15, 4 n^2 faces.
void BM_probe_crossing_sheets(benchmark::State& state) {
  const vgr_v2::TriangleMesh sheets = testing::flat_sheets(static_cast<int>(state.range(0)), {-0.1, {0.1, 0.1}});
  const vgr_v2::CellMatrix unit = vgr_v2::CellMatrix::Identity();
  for (auto _ : state) {
    try {
      _check_mesh_solidification(sheets, 0.2, unit, CELL_LOWER, CELL_UPPER);
      // Reached only when the layer test lets the sheets pass. The run is then reported as an
      // error, since its time would be that of a longer path than the one meant here.
      state.SkipWithError("the layers did not cross");
    } catch (const std::invalid_argument&) {
    }
  }
  count_faces(state, sheets);
}

void BM_safe_thickness_search(benchmark::State& state, const char* name) {
  const Arrangement& a = arrangement(name, 1);
  std::int64_t probes = 0;
  for (auto _ : state) {
    const auto result = maximum_safe_thickness(a.mid_surface, a.cell, a.lower, a.upper);
    // Overwritten in each iteration; as the input does not change, the last count stands for the
    // run.
    probes = result.info["evaluation_count"].get<std::int64_t>();
  }
  state.counters["probes"] = static_cast<double>(probes);
  count_faces(state, a.mid_surface);
}

// As the thickness job runs it: the wall grown beyond the box from the
// periodic surface is subtracted.
void BM_inversion(benchmark::State& state, const char* name, int cells, double thickness) {
  const Arrangement& a = arrangement(name, cells);
  std::int64_t wall = 0;
  for (auto _ : state) {
    const auto result = generate_mesh_solidification(a.mid_surface, thickness, a.cell, a.lower, a.upper, {}, true,
                                                     PeriodicSurfaceSource{&a.cell_mesh, &a.origins});
    // Computed from the input: two layers of the mid-surface faces plus two triangles for each
    // boundary edge. For 1000 faces and 100 boundary edges this gives 2200.
    wall = 2 * a.mid_surface.face_count() + 2 * result.info["boundary_edge_count"].get<std::int64_t>();
  }
  state.counters["wall_faces"] = static_cast<double>(wall);
}

void BM_volume_fraction_search(benchmark::State& state, const char* name, double fraction, bool inversion) {
  // Works on the smoothed cell itself rather than on a cached arrangement, because the search
  // takes the cell mesh and a translation. The surface is a reference into the parser, which must
  // therefore outlive the loop.
  vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/" + name);
  vgr_v2::TPS& surface = parser.surfaces.front();
  surface.smooth();
  std::int64_t probes = 0;
  for (auto _ : state) {
    const auto result =
        find_thickness_for_volume_fraction(*surface.s_mesh, surface.ocs, TranslationState{}, fraction, inversion);
    probes = result.info["evaluation_count"].get<std::int64_t>();
  }
  state.counters["probes"] = static_cast<double>(probes);
}

}  // namespace

BENCHMARK_CAPTURE(BM_probe, gyroid, "gyroid.lqx", 1, 0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_probe, schwarz_d, "schwarz_d.lqx", 1, 0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_probe, large_gyroid, "large_gyroid.lqx", 1, 0.5)->Unit(benchmark::kMillisecond);
// Two cells along each axis: eight copies in a window from -1 to 1.
BENCHMARK_CAPTURE(BM_probe, large_gyroid_2x2x2, "large_gyroid.lqx", 2, 0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_probe, petrie_coxeter_crossing, "petrie_coxeter.lqx", 1, 0.5)->Unit(benchmark::kMillisecond);
// 237 gives 4 * 237 * 237 = 224676 faces.
BENCHMARK(BM_probe_crossing_sheets)->Arg(237)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_safe_thickness_search, gyroid, "gyroid.lqx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_safe_thickness_search, large_gyroid, "large_gyroid.lqx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_inversion, schwarz_p, "schwarz_p.lqx", 1, 0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_inversion, gyroid, "gyroid.lqx", 1, 0.3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_inversion, gyroid_thick, "gyroid.lqx", 1, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_inversion, schwarz_d_thick, "schwarz_d.lqx", 1, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_inversion, schwarz_p_2x2x2, "schwarz_p.lqx", 2, 0.5)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_volume_fraction_search, gyroid_25, "gyroid.lqx", 0.25, false)->Unit(benchmark::kMillisecond);
// With the inversion the target is the share left after subtracting the wall, so 0.7 asks for a
// wall of about 0.3.
BENCHMARK_CAPTURE(BM_volume_fraction_search, schwarz_p_inversion_70, "schwarz_p.lqx", 0.7, true)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
