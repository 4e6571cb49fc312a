// The faceted solid's distance field: VTK's per-cell implicit modeller (the
// reference) against the narrow-band field on 1 thread and on all threads,
// on the grid the faceted solid uses for a 20 mm gyroid cell; and the whole
// faceted solid.
#include <benchmark/benchmark.h>

#include <vtkImageData.h>
#include <vtkImplicitModeller.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>

#include "bench/faceted_fixture.hpp"
#include "vgr_app/solids/distance_field.hpp"
#include "vgr_app/solids/faceted_solid.hpp"
#include "vgr_app/view/vtk_polydata.hpp"

namespace {

// Thickness in hundredths of a millimetre (benchmark arguments are integers).
double thickness_of(const benchmark::State& state) { return static_cast<double>(state.range(0)) / 100.0; }

// Counts the samples of the grid and the triangles of the input mid-surface, not those of a
// generated solid, so that runs can be compared by problem size.
void grid_counters(benchmark::State& state, const vgr_app::FacetedGrid& sizing, const vgr_v2::TriangleMesh& mesh) {
  state.counters["voxels"] = static_cast<double>(sizing.voxel_count());
  state.counters["triangles"] = static_cast<double>(mesh.face_count());
}

// Arguments: thickness (1/100 mm), tiles per axis.
void BM_vtk_implicit_modeller(benchmark::State& state) {
  // The tiled surface is built on first use and kept, and the grid and polydata are also made
  // before the loop, so none of this is timed.
  const auto& surface = vgr_bench::gyroid_20mm_tiled(static_cast<int>(state.range(1)));
  const double thickness = thickness_of(state), half = thickness / 2.0;
  const auto sizing = vgr_app::_faceted_grid(surface.mesh, thickness);
  double longest = 0.0;
  // The longest edge of the grid's box, needed below because VTK takes the maximum distance as a
  // fraction of it.
  for (int axis = 0; axis < 3; ++axis) longest = std::max(longest, sizing.upper[axis] - sizing.lower[axis]);
  const auto polydata = vgr_app::_surface_polydata(surface.mesh);
  for (auto _ : state) {
    // A VTK filter whose input and settings are unchanged skips its work on a second Update, so
    // each iteration makes a new one.
    auto modeller = vtkSmartPointer<vtkImplicitModeller>::New();
    modeller->SetInputData(polydata);
    modeller->SetSampleDimensions(static_cast<int>(sizing.dimensions[0]), static_cast<int>(sizing.dimensions[1]),
                                  static_cast<int>(sizing.dimensions[2]));
    modeller->SetModelBounds(sizing.lower[0], sizing.upper[0], sizing.lower[1], sizing.upper[1], sizing.lower[2],
                             sizing.upper[2]);
    // Keeps the bounds exactly as set; otherwise VTK would widen them and the samples would no
    // longer lie on the grid of `sizing`.
    modeller->AdjustBoundsOff();
    // Distances are needed up to one spacing beyond the half thickness, where the solid's wall
    // lies. With 1 mm thickness, a spacing of 0.1 and a longest edge of 20 this is 0.6 / 20 =
    // 0.03.
    modeller->SetMaximumDistance((half + sizing.spacing) / longest);
    modeller->SetProcessModeToPerCell();
    modeller->SetOutputScalarTypeToFloat();
    modeller->CappingOn();
    // Capping writes this value on the outer faces of the grid. It is above the half thickness, so
    // the level at `half` closes before the border.
    modeller->SetCapValue(half + 2.0 * sizing.spacing);
    modeller->Update();
    benchmark::DoNotOptimize(modeller->GetOutput()->GetScalarPointer());
  }
  grid_counters(state, sizing, surface.mesh);
}

// Arguments: thickness (1/100 mm), threads (0 = all hardware threads),
// tiles per axis.
void BM_distance_field(benchmark::State& state) {
  const auto& surface = vgr_bench::gyroid_20mm_tiled(static_cast<int>(state.range(2)));
  const double thickness = thickness_of(state), half = thickness / 2.0;
  const auto sizing = vgr_app::_faceted_grid(surface.mesh, thickness);
  vgr_app::DistanceGrid grid;
  grid.dimensions = sizing.dimensions;
  for (int axis = 0; axis < 3; ++axis) {
    grid.origin[axis] = sizing.lower[axis];
    grid.spacing[axis] = sizing.axis_spacing(axis);
  }
  const int threads = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // Takes the same band, half + spacing, and the same outer value, half + 2 spacings, as the VTK
    // run, so both do comparable work on the same grid.
    auto field =
        vgr_app::unsigned_distance_field(surface.mesh, grid, half + sizing.spacing, half + 2.0 * sizing.spacing, threads);
    benchmark::DoNotOptimize(field.data());
  }
  grid_counters(state, sizing, surface.mesh);
  // The field gets the 0 as it is; only the counter replaces it by the thread count that stands
  // for "all".
  state.counters["threads"] = threads > 0 ? threads : vgr_app::_distance_field_threads();
}

// Argument: thickness (1/100 mm). Volume and triangle count are kept from the last iteration and
// reported beside the time, so a change in speed can be checked against a change in the result.
void BM_generate_faceted_solid(benchmark::State& state) {
  const auto& surface = vgr_bench::gyroid_20mm();
  const double thickness = thickness_of(state);
  double volume = 0.0, triangles = 0.0;
  for (auto _ : state) {
    const auto [solid, info] =
        vgr_app::generate_faceted_solid(surface.mesh, thickness, surface.cell, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5});
    volume = info["volume_mm3"].get<double>();
    triangles = static_cast<double>(solid.face_count());
  }
  grid_counters(state, vgr_app::_faceted_grid(surface.mesh, thickness), surface.mesh);
  state.counters["volume_mm3"] = volume;
  state.counters["solid_triangles"] = triangles;
}

}  // namespace

// One cell at 1 mm and 0.4 mm, and 3 x 3 x 3 cells at 1 mm (grid at the
// 12 M-sample limit).
BENCHMARK(BM_vtk_implicit_modeller)
    ->Args({100, 1})
    ->Args({40, 1})
    ->Args({100, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Each size runs on one thread and then on all of them: {40, 0, 1} is 0.4 mm, all threads, one
// cell. Wall time is used because the default, the main thread's CPU time, would miss the work of
// other threads.
BENCHMARK(BM_distance_field)
    ->Args({100, 1, 1})
    ->Args({100, 0, 1})
    ->Args({40, 1, 1})
    ->Args({40, 0, 1})
    ->Args({100, 1, 3})
    ->Args({100, 0, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_generate_faceted_solid)->Arg(100)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
