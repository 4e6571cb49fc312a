// The minimal-surface refinement of smoothed ring files: Schwarz P, D and the
// gyroid sampled on a coarse (6^3) and a fine (16^3) grid in a cubic cell of
// edge 10, and on the 8^3 grid in a triclinic cell (written by
// `generate_samples --minimal-surface-rings`). The smoothing is set-up; the
// refinement is timed. Counters: the area error against the exact area of
// the minimal surface (cubic files, in percent) before and after, the area
// before and after, mean and maximum |H| before and after, iterations,
// working faces, the volume difference and the share of the cell in front of
// the surface before and after. Runs: the refinement as it is by
// default (volume held), with the volume left free, the cubic files held at
// the balanced volume their minimal surfaces have, and with faces split where
// the facets miss the most area (volume held and free).
#include <benchmark/benchmark.h>

#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vgr_v2/minimal_surface.hpp"
#include "vgr_v2/parser.hpp"
#include "vgr_v2/tps.hpp"

namespace {

using namespace vgr_v2;

const std::filesystem::path RINGS = VGR_MINIMAL_SURFACE_RINGS_DIR;
// The face count the split runs aim at: about twice the uniform target.
constexpr std::int64_t ADAPTIVE_FACES = 80000;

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

// Share of the cell on the side the faces' normals point to, integrated along
// G x G lines parallel to the first cell edge (in fractional coordinates,
// where the share is the same): each line's length on that side follows from
// the ordered crossings. The minimal surfaces here split their cells in
// halves, so the share shows whether the refinement's volume constraint held
// the surface at the balanced volume.
double misordered_lines = 0.0;
double empty_lines = 0.0;
double front_volume_share(const PeriodicMesh& mesh, int grid = 256) {
  std::vector<std::vector<std::pair<double, int>>> lines(static_cast<std::size_t>(grid * grid));
  for (std::int64_t f = 0; f < mesh.face_count(); ++f) {
    Eigen::RowVector3d q[3];
    for (int k = 0; k < 3; ++k) {
      q[k] = mesh.master_vertices.row(mesh.faces(f, k));
      for (int c = 0; c < 3; ++c) q[k](c) += static_cast<double>(mesh.face_shifts(f, 3 * k + c));
      // Lines along the lattice direction (1, 2, 3), which rarely stay inside
      // one labyrinth (lines along a cell edge run down the channels of P):
      // the unimodular shear below makes it the first axis.
      q[k] = Eigen::RowVector3d(q[k](0), q[k](1) - 2.0 * q[k](0), q[k](2) - 3.0 * q[k](0));
    }
    const double n1 = (q[1](1) - q[0](1)) * (q[2](2) - q[0](2)) - (q[1](2) - q[0](2)) * (q[2](1) - q[0](1));
    if (std::abs(n1) < 1e-300) continue;
    const double lo2 = std::min({q[0](1), q[1](1), q[2](1)}), hi2 = std::max({q[0](1), q[1](1), q[2](1)});
    const double lo3 = std::min({q[0](2), q[1](2), q[2](2)}), hi3 = std::max({q[0](2), q[1](2), q[2](2)});
    for (auto j = static_cast<long>(std::ceil(lo2 * grid - 0.5)); j <= static_cast<long>(std::floor(hi2 * grid - 0.5)); ++j) {
      for (auto k = static_cast<long>(std::ceil(lo3 * grid - 0.5)); k <= static_cast<long>(std::floor(hi3 * grid - 0.5)); ++k) {
        const double y = (static_cast<double>(j) + 0.5) / grid, z = (static_cast<double>(k) + 0.5) / grid;
        // Barycentric coordinates of (y, z) in the face's projection.
        auto cross = [&](int a, int b) {
          return (q[a](1) - y) * (q[b](2) - z) - (q[a](2) - z) * (q[b](1) - y);
        };
        const double w0 = cross(1, 2) / n1, w1 = cross(2, 0) / n1, w2 = cross(0, 1) / n1;
        if (w0 < 0.0 || w1 < 0.0 || w2 < 0.0) continue;
        double t = w0 * q[0](0) + w1 * q[1](0) + w2 * q[2](0);
        t -= std::floor(t);
        const long jj = ((j % grid) + grid) % grid, kk = ((k % grid) + grid) % grid;
        lines[static_cast<std::size_t>(jj * grid + kk)].emplace_back(t, n1 > 0.0 ? 1 : -1);
      }
    }
  }
  double share = 0.0;
  for (auto& crossings : lines) {
    if (crossings.empty()) {
      ++empty_lines;
      continue;
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 1; i < crossings.size(); ++i) {
      if (crossings[i].second == crossings[i - 1].second) {
        ++misordered_lines;
        break;
      }
    }
    double length = crossings.front().second < 0 ? 1.0 : 0.0;  // the line starts on the front side
    for (const auto& [t, entering] : crossings) length += entering > 0 ? -t : t;
    share += length;
  }
  return share / (static_cast<double>(grid) * grid);
}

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

void refine(benchmark::State& state, const MinimalSurfaceOptions& options) {
  const RingFile& file = FILES[state.range(0)];
  state.SetLabel(file.name);
  const TPS& surface = smoothed(file.name);
  Record record;
  std::optional<PeriodicMesh> last;
  for (auto _ : state) {
    MinimalSurfaceResult result = refine_minimal_surface(surface, options);
    benchmark::DoNotOptimize(result.mesh.vertices.data());
    record = std::move(result.record);
    last.emplace(std::move(result.periodic));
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
  const PeriodicMesh input(*surface._smoothed_periodic_vertices, *surface._smoothed_periodic_faces,
                           *surface._smoothed_periodic_shifts, surface.ocs);
  state.counters["volume_share_before"] = front_volume_share(input);
  if (last) state.counters["volume_share_after"] = front_volume_share(*last);
  state.counters["misordered_lines"] = misordered_lines;
  state.counters["empty_lines"] = empty_lines;
}
// The cubic files refined at the balanced volume (half the cell on each
// side), which their minimal surfaces have by symmetry.
void BM_RefineMinimalSurfaceBalanced(benchmark::State& state) {
  const RingFile& file = FILES[state.range(0)];
  state.SetLabel(file.name);
  const TPS& surface = smoothed(file.name);
  const PeriodicMesh input(*surface._smoothed_periodic_vertices, *surface._smoothed_periodic_faces,
                           *surface._smoothed_periodic_shifts, surface.ocs);
  const double share = front_volume_share(input);
  MinimalSurfaceOptions options;
  options.volume_change = (share - 0.5) * std::abs(input.cell_matrix.determinant());
  Record record;
  std::optional<PeriodicMesh> last;
  for (auto _ : state) {
    MinimalSurfaceResult result = refine_minimal_surface(surface, options);
    benchmark::DoNotOptimize(result.mesh.vertices.data());
    record = std::move(result.record);
    last.emplace(std::move(result.periodic));
  }
  const double exact = file.exact_area * 100.0;
  state.counters["area_error_before_pct"] = 100.0 * (record["area_before"].get<double>() / exact - 1.0);
  state.counters["area_error_after_pct"] = 100.0 * (record["area_after"].get<double>() / exact - 1.0);
  state.counters["max_H_before"] = record["max_absolute_curvature_before"].get<double>();
  state.counters["max_H_after"] = record["max_absolute_curvature_after"].get<double>();
  state.counters["mean_H_after"] = record["mean_absolute_curvature_after"].get<double>();
  state.counters["iterations"] = record["iterations"].get<double>();
  state.counters["seconds"] = record["elapsed_seconds"].get<double>();
  state.counters["volume_share_before"] = share;
  if (last) state.counters["volume_share_after"] = front_volume_share(*last);
}
BENCHMARK(BM_RefineMinimalSurfaceBalanced)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RefineMinimalSurface(benchmark::State& state) { refine(state, {}); }

// The volume left free: driven to where the mean curvature integrates to zero.
void BM_RefineMinimalSurfaceFreeVolume(benchmark::State& state) {
  MinimalSurfaceOptions options;
  options.free_volume = true;
  refine(state, options);
}
BENCHMARK(BM_RefineMinimalSurfaceFreeVolume)->DenseRange(0, std::size(FILES) - 1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Faces split where the facets miss the most area, up to about twice the
// uniform target, with the volume held and left free.
void BM_RefineMinimalSurfaceAdaptive(benchmark::State& state) {
  MinimalSurfaceOptions options;
  options.adaptive_faces = ADAPTIVE_FACES;
  refine(state, options);
}
void BM_RefineMinimalSurfaceAdaptiveFreeVolume(benchmark::State& state) {
  MinimalSurfaceOptions options;
  options.adaptive_faces = ADAPTIVE_FACES;
  options.free_volume = true;
  refine(state, options);
}
BENCHMARK(BM_RefineMinimalSurfaceAdaptive)->DenseRange(0, std::size(FILES) - 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RefineMinimalSurfaceAdaptiveFreeVolume)->DenseRange(0, std::size(FILES) - 1)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_RefineMinimalSurface)->DenseRange(0, std::size(FILES) - 1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
