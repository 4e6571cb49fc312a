#pragma once
// The solid of the current work mode: the solid job started from the
// thickness panel, showing the solid or one inversion part in the view's
// "solid" layer, removing it, and discarding the results of the modes when
// the geometry they were built on changes.
#include <QObject>
#include <QString>

#include "vgr_app/documents/thickness_workers.hpp"
#include "vgr_app/solids/thickness_state.hpp"
#include "vgr_app/workspace/coalesced_progress.hpp"
#include "vgr_app/workspace/work_mode_state.hpp"

namespace vgr_app {

struct WorkspaceModel;
struct WorkspaceWidgets;
class SessionController;
class WorkModeController;
class WorkspaceFrame;

// Draws the mode's solid, or its part `index` (the whole solid when the
// index names no part), in the view's "solid" layer with the CAD edges of a
// NURBS solid over it.
void show_solid_in_view(WorkspaceWidgets& widgets, const WorkModeState& mode, int index, bool visible = true);

class SolidController : public QObject {
  Q_OBJECT

 public:
  SolidController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                  SessionController& sessions, WorkModeController& work_modes, QObject* parent = nullptr);

  // The panel's generate request: only while not busy, with a smoothed
  // surface and a cell.
  void _generate_thickness(const ThicknessState& state);
  void _thickness_progress(int value);
  void _thickness_finished(const ThicknessGenerationPtr& result);
  void _thickness_failed(const QString& message, const QString& details);
  void _thickness_completed();
  // The panel's Cancel of a running solid job: the thread is asked to stop
  // and nothing the job still sends is shown. When it has ended, the solid
  // the mode had before comes back (or none), and the view shows it.
  void _cancel_thickness_generation();
  // The panel's search for a target volume fraction, on the solid job's
  // slot: the thickness it finds goes into the panel and its solid is shown
  // as the solid result. A failure or a cancellation keeps the thickness and
  // the solid there were.
  void _find_thickness_for_volume_fraction(const ThicknessState& state, double target_volume_fraction);
  void _cancel_volume_fraction_search();
  void _volume_fraction_found(double thickness_mm, const ThicknessGenerationPtr& result);
  void _volume_fraction_failed(const QString& message, const QString& details);
  void _volume_fraction_completed();
  // -1 or an index outside the parts shows the whole solid.
  void _show_solid_component(int index);
  void _remove_solid();
  void _show_solid();

  // Forgets the current mode's solid and, unless preserved, its NURBS
  // midsurface and NURBS base.
  void _invalidate_solid(bool preserve_nurbs_surface = false, bool preserve_nurbs_base = false);
  // After an edit of the geometry: both modes lose their results and keep
  // only their thickness settings (and, when asked, the NURBS base).
  void _invalidate_all_mode_results(bool preserve_nurbs_base = true);

 signals:
  // The solid job has ended; the window gives the document controls back.
  void job_ended();

 private:
  // The document controls locked while a solid job runs, with its status.
  void _lock_for_solid_job(const QString& status);
  // The result card back to the mode's solid (or none) after a search
  // that brought nothing.
  void _restore_panel_result();
  // After a cancelled solid job: the solid kept in `replaced_solid_` back
  // into the mode, the panel and the view.
  void _restore_replaced_solid();

  WorkspaceModel& model_;
  WorkspaceWidgets& ui_;
  WorkspaceFrame& frame_;
  SessionController& sessions_;
  WorkModeController& work_modes_;
  CoalescedProgress pending_progress_;
  QString progress_caption_;
  // The search answered (a solid or a failure); unanswered it was cancelled.
  bool search_answered_ = false;
  // The running solid job was cancelled: its result and failure are dropped.
  bool generation_cancelled_ = false;
  // The mode's solid as it was when the running solid job discarded it.
  WorkModeState replaced_solid_;
};

}  // namespace vgr_app
