// libFuzzer target for the periodic mesh and the cut: every surface of a
// file that parses is built as a periodic mesh, refined on a few faces and
// uniformly, and cut to the centred cell with its curvature colouring. The
// cut must lie in the window and index only its own vertices.
#include <Eigen/LU>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "vgr_v2/centered_source.hpp"
#include "vgr_v2/periodic_mesh.hpp"

namespace {

// Larger inputs only slow the run down; their parsing is the other target's.
constexpr std::int64_t MAX_FACES = 2000;
// A small image limit keeps each input fast under the coverage
// instrumentation (which slows the cut of a large output some 30 times) and
// reaches the limit often.
constexpr std::int64_t MAX_IMAGE_FACES = 2000;

void check_cell_mesh(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell) {
  if (mesh.faces.size() > 0 && (mesh.faces.minCoeff() < 0 || mesh.faces.maxCoeff() >= mesh.vertex_count())) std::abort();
  const vgr_v2::Points fractional = mesh.vertices * cell.inverse();
  for (Eigen::Index i = 0; i < fractional.size(); ++i) {
    const double x = fractional.data()[i];
    // Loose: the cell matrix of a hostile file may be badly conditioned.
    if (std::isfinite(x) && std::fabs(x) > 0.5 + 1e-3) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vgr_fuzz::run_on_input(data, size, [](const vgr_v2::Parser& parser) {
    for (const auto& surface : parser.surfaces) {
      if (surface.facets.rows() > MAX_FACES) continue;
      vgr_v2::PeriodicMesh mesh = vgr_v2::PeriodicMesh::from_surface(surface);
      check_cell_mesh(mesh.to_cell_mesh(MAX_IMAGE_FACES), mesh.cell_matrix);
      if (mesh.face_count() <= 64) check_cell_mesh(vgr_v2::centered_source_mesh(surface), mesh.cell_matrix);
      mesh.refine(std::vector<std::int64_t>{0, mesh.face_count() - 1});
      mesh.refine();
      const auto topology = mesh.topology();
      if (topology.face_edge_ids.rows() != mesh.face_count()) std::abort();
      check_cell_mesh(mesh.to_cell_mesh(MAX_IMAGE_FACES), mesh.cell_matrix);
    }
  });
  return 0;
}
