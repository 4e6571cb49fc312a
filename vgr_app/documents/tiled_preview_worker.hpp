#pragma once
// Cropping and grouping the tiled copies of the shown surfaces for a new
// arrangement off the GUI thread; the view then only converts the result.
#include <QMetaType>
#include <memory>

#include "vgr_app/cell/translation.hpp"
#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/view/tiled_layer_geometry.hpp"

namespace vgr_app {

// The arrangement of the tiled layers: Cartesian surface origins, crop and
// colouring.
struct TiledArrangement {
  vgr_v2::Points surface_origins;
  ClipState clip;
  bool curvature = false;
};

// The arrangement of a translation state in a cell, as the view crops it.
TiledArrangement tiled_arrangement(const TranslationState& state, const vgr_v2::CellMatrix& cell_matrix,
                                   bool curvature);

// The prepared geometry of the two tiled layers (null for a layer without a mesh).
struct TiledPreview {
  TiledLayerGeometryPtr original;
  TiledLayerGeometryPtr smoothed;
};
using TiledPreviewPtr = std::shared_ptr<const TiledPreview>;

// Both layers for one arrangement; the meshes are shared and only read.
TiledPreviewPtr prepare_tiled_preview(const std::shared_ptr<const vgr_v2::TriangleMesh>& original,
                                      const std::shared_ptr<const vgr_v2::TriangleMesh>& smoothed,
                                      const TiledArrangement& arrangement, const CancellationQuery& cancelled);

class TiledPreviewWorker : public ProcessingWorker {
  Q_OBJECT

 public:
  TiledPreviewWorker(std::shared_ptr<const vgr_v2::TriangleMesh> original,
                     std::shared_ptr<const vgr_v2::TriangleMesh> smoothed, TiledArrangement arrangement);

 signals:
  void prepared(const vgr_app::TiledPreviewPtr& preview);

 protected:
  void execute() override;

 private:
  std::shared_ptr<const vgr_v2::TriangleMesh> original_;
  std::shared_ptr<const vgr_v2::TriangleMesh> smoothed_;
  TiledArrangement arrangement_;
};

}  // namespace vgr_app

Q_DECLARE_METATYPE(vgr_app::TiledPreviewPtr)
