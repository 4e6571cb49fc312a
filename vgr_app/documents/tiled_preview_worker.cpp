/*
 * Crops the periodic copies of the original and smoothed meshes for the view as a background job.
 * tiled_arrangement first turns a translation state into plain values: the Cartesian origins, the
 * clip box and the colouring choice. The worker keeps these with the shared meshes, and its
 * execute() emits both prepared layers as one preview.
 */
#include "vgr_app/documents/tiled_preview_worker.hpp"

namespace vgr_app {

TiledArrangement tiled_arrangement(const TranslationState& state, const vgr_v2::CellMatrix& cell_matrix,
                                   bool curvature) {
  const auto [lower, upper] = state.fractional_bounds();
  // The origins are Cartesian while the clip bounds stay fractional, so the clip state carries the
  // cell matrix along with them.
  return {state.cartesian_origins(cell_matrix),
          ClipState{cell_matrix, {lower(0), lower(1), lower(2)}, {upper(0), upper(1), upper(2)}}, curvature};
}

TiledPreviewPtr prepare_tiled_preview(const std::shared_ptr<const vgr_v2::TriangleMesh>& original,
                                      const std::shared_ptr<const vgr_v2::TriangleMesh>& smoothed,
                                      const TiledArrangement& arrangement, const CancellationQuery& cancelled) {
  auto preview = std::make_shared<TiledPreview>();
  // A missing mesh gives a null layer instead of an error, so a structure without a smoothed mesh
  // still gets its original one. Both layers use the same origins and clip box and therefore cover
  // the same region.
  const auto prepare = [&](const std::shared_ptr<const vgr_v2::TriangleMesh>& mesh) -> TiledLayerGeometryPtr {
    if (!mesh) return nullptr;
    return prepare_tiled_layer_geometry(mesh, arrangement.surface_origins, arrangement.clip, arrangement.curvature,
                                        cancelled);
  };
  preview->original = prepare(original);
  preview->smoothed = prepare(smoothed);
  return preview;
}

TiledPreviewWorker::TiledPreviewWorker(std::shared_ptr<const vgr_v2::TriangleMesh> original,
                                       std::shared_ptr<const vgr_v2::TriangleMesh> smoothed,
                                       TiledArrangement arrangement)
    : ProcessingWorker("Preparing the translation preview"),
      original_(std::move(original)),
      smoothed_(std::move(smoothed)),
      arrangement_(std::move(arrangement)) {
  // Lets the preview pointer travel through a queued signal between threads.
  qRegisterMetaType<TiledPreviewPtr>();
}

void TiledPreviewWorker::execute() {
  set_step("cropping the tiled copies");
  const TiledPreviewPtr preview = prepare_tiled_preview(original_, smoothed_, arrangement_, cancellation_query());
  emit prepared(preview);
}

}  // namespace vgr_app
