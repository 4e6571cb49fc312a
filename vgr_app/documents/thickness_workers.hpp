#pragma once
// The two thickness jobs of the window: the numbered safe-thickness search
// and the solid of one method. Both run the shared thickness job
// (solids/thickness_job.hpp), so the window and the engine tool compute the
// same thing, and both stop on the thread's interruption request. The solid
// job also prepares what the view needs (the parts of an inversion and the
// vertex normals), so the GUI thread only swaps results in.
#include <QMetaType>
#include <memory>
#include <optional>
#include <vector>

#include "vgr_app/cell/translation.hpp"
#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/documents/surface_collection.hpp"
#include "vgr_app/documents/workers.hpp"
#include "vgr_app/solids/thickness_job.hpp"

namespace vgr_app {

struct ThicknessLimitAnswer {
  std::optional<double> maximum_safe_mm;  // empty: no safe thickness
  vgr_v2::Record info;
};
using ThicknessLimitAnswerPtr = std::shared_ptr<const ThicknessLimitAnswer>;

// The largest safe thickness of `mesh` in the reference cell. Every signal
// carries the request id, by which the window drops superseded answers. A
// cancelled search emits nothing but `completed`.
class ThicknessLimitWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  ThicknessLimitWorker(int request_id, MeshPtr mesh, vgr_v2::Points fractional_origins,
                       const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                       const FractionalBound& fractional_upper);

  int request_id() const { return request_id_; }

 signals:
  void evaluated(int request_id, const vgr_app::ThicknessLimitAnswerPtr& answer);
  void failed(int request_id, const QString& message);
  void progress(int request_id, int value);

 protected:
  void execute() override;
  void report_failure(const QString& message, const QString& trace) override;

 private:
  int request_id_;
  MeshPtr mesh_;
  vgr_v2::Points origins_;
  vgr_v2::CellMatrix cell_matrix_;
  FractionalBound lower_, upper_;
};

// A solid as the window shows it. Each mesh comes with a copy for shading,
// split at its sharp edges, and that copy's normals.
struct ThicknessGeneration {
  MeshPtr mesh;
  vgr_v2::Record info;
  MeshPtr display_mesh;
  NormalsPtr normals;
  // The edge-connected parts of an inversion; empty without inversion.
  std::vector<MeshPtr> components;
  std::vector<MeshPtr> component_display_meshes;
  std::vector<NormalsPtr> component_normals;
  // The CAD edges of each part of a NURBS inversion; empty otherwise.
  std::vector<std::shared_ptr<const std::vector<vgr_v2::Points>>> component_patch_boundaries;
  // The CAD model of a NURBS solid; null for the mesh methods.
  std::shared_ptr<const NurbsCadModel> cad_model;
  // The NURBS Surface the solid was offset from, with its preview mesh;
  // null for the mesh methods.
  std::shared_ptr<const NurbsSurfaceCadModel> source_surface;
  MeshPtr source_surface_preview;
  // When the job fitted that surface itself in the canonical arrangement
  // (one cell at the origin, window -0.5 to 0.5), it is the same canonical
  // fit as the NURBS surface card's: the reusable base, valid in this cell.
  // Null for a given surface and for a fit over another arrangement, which
  // cannot be re-placed.
  std::shared_ptr<const NurbsSurfaceCadModel> canonical_surface;
  std::optional<vgr_v2::CellMatrix> canonical_cell_matrix;
};
using ThicknessGenerationPtr = std::shared_ptr<const ThicknessGeneration>;

class ThicknessWorker : public ProcessingWorker {
  Q_OBJECT

 public:
  // `mesh` is the smoothed surface in the current cell (shared, only read);
  // the translation gives the periodic source copies and the crop.
  // The NURBS method offsets `nurbs_surface` (the user's current NURBS
  // Surface) when given, else fits one first from the rings of `surface`.
  ThicknessWorker(MeshPtr mesh, const vgr_v2::CellMatrix& cell_matrix, TranslationState translation,
                  ThicknessSettings settings, std::shared_ptr<const vgr_v2::TPS> surface = {},
                  std::shared_ptr<const NurbsSurfaceCadModel> nurbs_surface = {});

 signals:
  void generated(const vgr_app::ThicknessGenerationPtr& result);

 protected:
  void execute() override;

 private:
  MeshPtr mesh_;
  vgr_v2::CellMatrix cell_matrix_;
  TranslationState translation_;
  ThicknessSettings settings_;
  std::shared_ptr<const vgr_v2::TPS> surface_;
  std::shared_ptr<const NurbsSurfaceCadModel> nurbs_surface_;
};

// The Mesh Solidification thickness for a target volume fraction of the
// solid (or of its inversion) and the solid built at that thickness, ready
// for the view like a ThicknessWorker's: the window shows it as the solid
// result instead of building it again.
class VolumeFractionWorker : public ProcessingWorker {
  Q_OBJECT

 public:
  VolumeFractionWorker(MeshPtr mesh, const vgr_v2::CellMatrix& cell_matrix, TranslationState translation,
                       double target_volume_fraction, bool inversion);

 signals:
  void found(double thickness_mm, const vgr_app::ThicknessGenerationPtr& result);

 protected:
  void execute() override;

 private:
  MeshPtr mesh_;
  vgr_v2::CellMatrix cell_matrix_;
  TranslationState translation_;
  double target_;
  bool inversion_;
};

}  // namespace vgr_app

Q_DECLARE_METATYPE(vgr_app::ThicknessLimitAnswerPtr)
Q_DECLARE_METATYPE(vgr_app::ThicknessGenerationPtr)
