// libFuzzer target for the smoothing: the first surface of a small file that
// parses is smoothed. The cancellation query stops a run after a fixed number
// of questions (deterministic, unlike a clock), which bounds each input.
#include <cmath>
#include <cstdlib>

#include "fuzz/fuzz_input.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/tps.hpp"

namespace {

constexpr std::int64_t MAX_FACES = 64;
constexpr int MAX_QUERIES = 60;
// Surfaces whose cut alone is large (faces across thousands of cells) are the
// cut target's; smoothing them only repeats that work on finer faces.
constexpr std::int64_t MAX_SOURCE_IMAGE_FACES = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vgr_fuzz::run_on_input(data, size, [](vgr_v2::Parser& parser) {
    vgr_v2::TPS& surface = parser.surfaces.front();
    if (surface.facets.rows() > MAX_FACES) return;
    vgr_v2::PeriodicMesh::from_surface(surface).to_cell_mesh(MAX_SOURCE_IMAGE_FACES);
    int queries = 0;
    const vgr_v2::TriangleMesh& smoothed = surface.smooth({}, [&queries] { return ++queries > MAX_QUERIES; });
    if (smoothed.faces.size() > 0 && (smoothed.faces.minCoeff() < 0 || smoothed.faces.maxCoeff() >= smoothed.vertex_count())) {
      std::abort();
    }
    if (surface.smoothing_info.is_null()) std::abort();
  });
  return 0;
}
