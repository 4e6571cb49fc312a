#pragma once
// The NURBS Surface jobs: the fit of the reusable canonical surface (then
// placed in the current arrangement), and the re-placement of a fitted
// canonical surface after a change of the cell or the translation, without a
// new fit. Both are cancellable through the thread's interruption flag.
#include <QMetaType>
#include <QVariant>
#include <memory>
#include <optional>

#include "vgr_app/cad/nurbs/nurbs_surface.hpp"
#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/documents/nurbs_generation.hpp"
#include "vgr_app/documents/workers.hpp"

namespace vgr_app {

// True for one origin at 0 and the window [-0.5, 0.5] on every axis.
bool is_canonical_arrangement(const vgr_v2::Points& fractional_origins, const FractionalBound& fractional_lower,
                              const FractionalBound& fractional_upper);

class NurbsSurfaceWorker : public ProcessingWorker {
  Q_OBJECT

 public:
  NurbsSurfaceWorker(vgr_v2::TriangleMesh mesh, vgr_v2::Points fractional_origins, const vgr_v2::CellMatrix& cell_matrix,
                     const FractionalBound& fractional_lower, const FractionalBound& fractional_upper,
                     std::optional<PeriodicPatchSource> periodic_source);

 signals:
  void generated(const vgr_app::NurbsSurfaceGenerationPtr& result);

 protected:
  void execute() override;

 private:
  vgr_v2::TriangleMesh mesh_;
  vgr_v2::Points origins_;
  vgr_v2::CellMatrix cell_matrix_;
  FractionalBound lower_, upper_;
  std::optional<PeriodicPatchSource> periodic_source_;
};

class NurbsTransformWorker : public ProcessingWorker {
  Q_OBJECT

 public:
  NurbsTransformWorker(NurbsSurfaceCadModelPtr canonical_model, const vgr_v2::CellMatrix& canonical_cell_matrix,
                       const vgr_v2::CellMatrix& target_cell_matrix, vgr_v2::Points fractional_origins,
                       const FractionalBound& fractional_lower, const FractionalBound& fractional_upper,
                       QVariant request_token);

 signals:
  void generated(const vgr_app::NurbsSurfaceGenerationPtr& result);

 protected:
  void execute() override;

 private:
  NurbsSurfaceCadModelPtr canonical_model_;
  vgr_v2::CellMatrix canonical_cell_matrix_, target_cell_matrix_;
  vgr_v2::Points origins_;
  FractionalBound lower_, upper_;
  QVariant request_token_;
};

}  // namespace vgr_app
