#pragma once
// The NURBS Surface of NURBS mode: the fit of the smoothed mesh (the NURBS
// button), keeping the fitted canonical surface as the mode's reusable base,
// re-placing that base after a cell or translation change through the
// transform job instead of fitting again, and showing the surface with its
// patch boundaries. The jobs run in the solid job slot, one at a time.
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

#include "vgr_app/documents/nurbs_generation.hpp"
#include "vgr_app/workspace/coalesced_progress.hpp"
#include "vgr_app/workspace/work_mode_state.hpp"

namespace vgr_app {

struct WorkspaceModel;
struct WorkspaceWidgets;
struct WorkModeState;
class ProcessingWorker;
class SessionController;
class SolidController;
class WorkModeController;
class WorkspaceFrame;

class NurbsModeController : public QObject {
  Q_OBJECT

 public:
  NurbsModeController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                      SessionController& sessions, WorkModeController& work_modes, SolidController& solids,
                      QObject* parent = nullptr);

  // The NURBS button: a new fit from the smoothed mesh, discarding the mode's
  // solid, midsurface and base. Only in NURBS mode while not busy.
  void _generate_nurbs_surface_only();
  // Re-places the stored base in the current cell and arrangement. Only in
  // NURBS mode while not busy, with a base and a cell.
  void _start_nurbs_surface_transform(const QString& reason);
  void _nurbs_surface_progress(int value);
  void _nurbs_surface_finished(const NurbsSurfaceGenerationPtr& result);
  void _nurbs_surface_failed(const QString& message, const QString& details);
  void _nurbs_surface_transformed(const NurbsSurfaceGenerationPtr& result);
  void _nurbs_surface_transform_failed(const QString& message, const QString& details);
  void _show_nurbs_surface();
  // The NURBS surface card's Cancel of a running fit or re-placement: the
  // thread is asked to stop, its late reports are dropped and the mode gets
  // back the NURBS Surface it had before the job.
  void _cancel_nurbs_surface_job();

  // After an edit of the geometry or on entering NURBS mode: the base is
  // re-placed as soon as the window is free again, if by then NURBS mode is
  // still current, a base is stored and no midsurface exists. Edits arrive
  // while their own display job still runs, hence the wait.
  void _request_nurbs_surface_transform(const QString& reason);

 signals:
  // A fit from the mesh or a re-placement of the base has been started.
  void surface_fit_started();
  void surface_transform_started();

 private:
  void _start_job(ProcessingWorker* worker, bool transform, const QString& status);
  void _store_surface(const NurbsSurfaceGeneration& result, const vgr_v2::CellMatrix& canonical_cell);
  void _run_pending_transform();
  void _restore_replaced_surface();

  WorkspaceModel& model_;
  WorkspaceWidgets& ui_;
  WorkspaceFrame& frame_;
  SessionController& sessions_;
  WorkModeController& work_modes_;
  SolidController& solids_;
  CoalescedProgress pending_progress_;
  std::optional<QString> pending_reason_;
  std::optional<int> pending_session_id_;
  QTimer pending_timer_;
  // The mode as it was when the running job started, for a cancel to bring
  // its NURBS Surface back.
  WorkModeState replaced_surface_;
  bool job_running_ = false;
  bool job_cancelled_ = false;
};

// Shows the NURBS mode's midsurface in the view's "solid" layer with its
// patch boundaries (the old boundaries dropped without rendering).
void show_nurbs_surface_in_view(WorkspaceWidgets& widgets, const WorkModeState& mode, bool visible = true);

}  // namespace vgr_app
