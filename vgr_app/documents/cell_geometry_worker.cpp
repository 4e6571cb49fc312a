/*
 * Recomputes a structure's meshes, normals and curvature for a new cell matrix and emits them as
 * one shared result. The source surface and cell box come first, then the smoothed surface if
 * present, then the tiled crop, which needs both surfaces. An interruption throws out of execute,
 * so the partial result is dropped and rebuilt is not emitted.
 */
#include "vgr_app/documents/cell_geometry_worker.hpp"

#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/curvature_fields.hpp"

namespace vgr_app {

CellGeometryWorker::CellGeometryWorker(std::shared_ptr<const vgr_v2::TPS> surface, CellGeometryInput input,
                                       const vgr_v2::CellMatrix& cell_matrix,
                                       std::optional<TiledArrangement> arrangement)
    : ProcessingWorker("Applying the unit-cell parameters"),
      surface_(std::move(surface)),
      input_(std::move(input)),
      cell_matrix_(cell_matrix),
      arrangement_(std::move(arrangement)) {
  // Queued signals can carry only registered types across threads.
  qRegisterMetaType<CellGeometryResultPtr>();
}

void CellGeometryWorker::execute() {
  auto result = std::make_shared<CellGeometryResult>();
  result->cell_matrix = cell_matrix_;
  // Shared by both surfaces; the flag tells the curvature calculation which one the mesh
  // represents. The interruption checks surround that calculation.
  const auto rebuild = [&](const vgr_v2::Points& fractional, const vgr_v2::Indices& faces, bool smoothed) {
    auto mesh = std::make_shared<vgr_v2::TriangleMesh>(mesh_from_fractional(fractional, faces, cell_matrix_));
    throw_if_interrupted(cancellation_query());
    mesh->point_data["absolute_mean_curvature"] =
        vgr_v2::surface_absolute_mean_curvature_field(*surface_, *mesh, cell_matrix_, smoothed);
    throw_if_interrupted(cancellation_query());
    return mesh;
  };

  set_step("rebuilding the source surface");
  // The source and cell pointers are dereferenced without a test, so the input must supply them.
  auto source = rebuild(*input_.source_fractional, *input_.source_faces, false);
  result->source_normals = std::make_shared<const vgr_v2::Points>(vgr_v2::vertex_normals(*source));
  result->source_mesh = source;
  result->cell_mesh = std::make_shared<const vgr_v2::TriangleMesh>(
      mesh_from_fractional(*input_.cell_fractional, *input_.cell_faces, cell_matrix_));

  // Both halves of the pair are needed; otherwise the smoothed mesh, normals and metrics stay
  // empty, and the crop below receives a null smoothed mesh.
  if (input_.smoothed_fractional && input_.smoothed_faces) {
    set_step("rebuilding and measuring the smoothed surface");
    auto smoothed = rebuild(*input_.smoothed_fractional, *input_.smoothed_faces, true);
    result->smoothed_metrics = vgr_v2::curvature_metrics(*smoothed, cell_matrix_);
    result->smoothed_normals = std::make_shared<const vgr_v2::Points>(vgr_v2::vertex_normals(*smoothed));
    result->smoothed_mesh = smoothed;
  }
  if (arrangement_) {
    set_step("cropping the tiled copies");
    result->tiled_preview =
        prepare_tiled_preview(result->source_mesh, result->smoothed_mesh, *arrangement_, cancellation_query());
  }
  throw_if_interrupted(cancellation_query());
  emit rebuilt(result);
}

}  // namespace vgr_app
