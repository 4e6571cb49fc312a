#pragma once
// Rebuilding the shown meshes of a structure for an edited unit cell, off the
// GUI thread: the source, smoothed and cell-box meshes from their fractional
// copies, the curvature field of each surface and the smoothed mesh's
// measured curvature in the new cell. The GUI thread only swaps them in.
#include <QMetaType>
#include <memory>
#include <optional>
#include <utility>

#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/documents/tiled_preview_worker.hpp"
#include "vgr_app/documents/workers.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// The fractional copies and faces of the shown meshes, shared and only read
// (the smoothed pair is null before smoothing).
struct CellGeometryInput {
  PointsPtr source_fractional;
  IndicesPtr source_faces;
  PointsPtr cell_fractional;
  IndicesPtr cell_faces;
  PointsPtr smoothed_fractional;
  IndicesPtr smoothed_faces;
};

struct CellGeometryResult {
  vgr_v2::CellMatrix cell_matrix;
  MeshPtr source_mesh;  // with `absolute_mean_curvature`
  NormalsPtr source_normals;
  MeshPtr cell_mesh;
  MeshPtr smoothed_mesh;  // null without a smoothed copy
  NormalsPtr smoothed_normals;
  // (absolute mean, RMS) of the smoothed mesh in the new cell.
  std::optional<std::pair<double, double>> smoothed_metrics;
  // The new meshes cropped for the tiled arrangement, when one was given.
  TiledPreviewPtr tiled_preview;
};
using CellGeometryResultPtr = std::shared_ptr<const CellGeometryResult>;

class CellGeometryWorker : public ProcessingWorker {
  Q_OBJECT

 public:
  // `surface` is read only; no smoothing runs while this job does. With an
  // arrangement (origins and crop for the new cell), the new meshes are also
  // cropped for it.
  CellGeometryWorker(std::shared_ptr<const vgr_v2::TPS> surface, CellGeometryInput input,
                     const vgr_v2::CellMatrix& cell_matrix, std::optional<TiledArrangement> arrangement = std::nullopt);

 signals:
  void rebuilt(const vgr_app::CellGeometryResultPtr& result);

 protected:
  void execute() override;

 private:
  std::shared_ptr<const vgr_v2::TPS> surface_;
  CellGeometryInput input_;
  vgr_v2::CellMatrix cell_matrix_;
  std::optional<TiledArrangement> arrangement_;
};

}  // namespace vgr_app

Q_DECLARE_METATYPE(vgr_app::CellGeometryResultPtr)
