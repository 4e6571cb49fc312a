/*
 * Runs the two kinds of NURBS Surface job and puts their results into the current mode, the panel
 * and the view. A fit starts from the smoothed mesh and stores a canonical model with its cell
 * matrix; a re-placement starts from that stored pair. Both go through one start routine that sets
 * up signals, busy controls and cleanup, and both store through one common routine. A copy of the
 * mode taken before the start lets a cancel bring the earlier surface back, while the cancel flag
 * and a request counter keep late reports from taking effect. Re-placements asked for while the
 * window is busy wait on a single-shot timer.
 */
#include "vgr_app/workspace/nurbs_mode_controller.hpp"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <algorithm>

#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/documents/nurbs_jobs.hpp"
#include "vgr_app/formula/formula_panel.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/message_boxes.hpp"
#include "vgr_app/workspace/session_controller.hpp"
#include "vgr_app/workspace/solid_controller.hpp"
#include "vgr_app/workspace/work_mode_controller.hpp"
#include "vgr_app/workspace/workspace_frame.hpp"
#include "vgr_app/workspace/workspace_model.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {
namespace {

// While a job or an edit keeps the window busy, the pending re-placement
// looks again this often.
constexpr int PENDING_TRANSFORM_RETRY_MS = 50;

// The value is clamped because QProgressBar ignores one outside its range: 120 is shown as 100
// instead of being dropped. Updates are off while the value is set, so the bar repaints once they
// are on again.
void _set_progress_value(QProgressBar* bar, int value) {
  bar->setUpdatesEnabled(false);
  bar->setValue(std::clamp(value, 0, 100));
  bar->setUpdatesEnabled(true);
}

QString _patch_count_text(std::int64_t count) { return QString::fromStdString(vgr_v2::format_count(count)); }

// A record that is no object, or one without the key, counts as 0 patches.
std::int64_t _record_patch_count(const vgr_v2::Record& info) {
  return info.is_object() ? info.value("nurbs_patch_count", std::int64_t{0}) : 0;
}

// Ties an answer to both the tab and the request: request 4 of session 2 gives [2, 4], which stops
// matching once the tab changes or the counter moves on. No active session counts as 0.
QVariant _request_token(const WorkspaceModel& model) {
  return QVariantList{model.active_session_id.value_or(0), model.nurbs_transform_request_id};
}

}  // namespace

// The old boundaries go first, so a surface without boundaries of its own does not keep those of
// the one before it.
void show_nurbs_surface_in_view(WorkspaceWidgets& widgets, const WorkModeState& mode, bool visible) {
  widgets.view->clear_cad_patch_boundaries(false);
  widgets.view->set_surface(SOLID_LAYER, mode.nurbs_surface_mesh, visible);
  if (mode.nurbs_surface_cad_model && !nurbs_patch_boundaries(*mode.nurbs_surface_cad_model).empty()) {
    widgets.view->set_cad_patch_boundaries(nurbs_patch_boundaries(*mode.nurbs_surface_cad_model));
  }
}

NurbsModeController::NurbsModeController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                                         SessionController& sessions, WorkModeController& work_modes,
                                         SolidController& solids, QObject* parent)
    : QObject(parent),
      model_(model),
      ui_(widgets),
      frame_(frame),
      sessions_(sessions),
      work_modes_(work_modes),
      solids_(solids) {
  // The result pointer must be a registered meta type to travel through queued signals between
  // threads.
  qRegisterMetaType<NurbsSurfaceGenerationPtr>();
  // Each start gives one look at the pending request; the handler restarts the timer itself when
  // it has to wait longer.
  pending_timer_.setSingleShot(true);
  connect(&pending_timer_, &QTimer::timeout, this, &NurbsModeController::_run_pending_transform);
  connect(ui_.nurbs_surface_button, &QPushButton::clicked, this, &NurbsModeController::_generate_nurbs_surface_only);
  connect(ui_.thickness_panel, &ThicknessPanel::show_surface_requested, this,
          &NurbsModeController::_show_nurbs_surface);
  connect(ui_.thickness_panel, &ThicknessPanel::cancel_nurbs_surface_requested, this,
          &NurbsModeController::_cancel_nurbs_surface_job);
  // Entering NURBS mode, or a file tab shown in it, with a base but no
  // surface for the current settings re-places the base.
  const auto replace_missing_surface = [this] {
    const WorkModeState& mode = model_.current_mode();
    if (model_.work_mode == NURBS_WORK_MODE && !mode.nurbs_surface_mesh && mode.nurbs_canonical_surface_cad_model) {
      _request_nurbs_surface_transform("current settings");
    }
  };
  connect(&work_modes_, &WorkModeController::mode_changed, this, replace_missing_surface);
  connect(&sessions_, &SessionController::session_restored, this, replace_missing_surface);
}

void NurbsModeController::_generate_nurbs_surface_only() {
  const LiveDocumentState& live = model_.live;
  if (model_.work_mode != NURBS_WORK_MODE || model_.jobs.is_busy() || !live.smoothed_display_mesh ||
      !live.current_cell_matrix || !live.surface) {
    return;
  }
  // The ring data is fetched before anything is discarded, so a surface that lacks it leaves the
  // mode as it was.
  std::optional<PeriodicPatchSource> source = periodic_patch_source(*live.surface);
  if (!source) {
    show_message(QMessageBox::Warning, frame_.frame_widget(), "NURBS Surface unavailable",
                 "Periodic LQX ring data is not available for this surface.");
    return;
  }
  // This copy must come before the invalidation, which drops the very results that a cancel has to
  // bring back.
  replaced_surface_ = model_.current_mode();
  solids_._invalidate_solid();
  // The new fit uses the current cell and translation, so a re-placement still waiting has nothing
  // left to do.
  pending_reason_.reset();
  ProcessingWorker* worker =
      new_nurbs_surface_worker(*live.smoothed_display_mesh, *live.current_cell_matrix, live.translation_state,
                               std::move(source));
  _start_job(worker, false, "Generating periodic NURBS Surface…");
  emit surface_fit_started();
}

void NurbsModeController::_start_nurbs_surface_transform(const QString& reason) {
  const WorkModeState& mode = model_.current_mode();
  const LiveDocumentState& live = model_.live;
  if (model_.work_mode != NURBS_WORK_MODE || model_.jobs.is_busy() || !mode.nurbs_canonical_surface_cad_model ||
      !mode.nurbs_canonical_cell_matrix || !live.current_cell_matrix) {
    return;
  }
  // The base stays in the mode during a re-placement; the copy serves only the restore after a
  // cancel.
  replaced_surface_ = mode;
  // The counter moves on before the token is built below, so this job carries the new number and
  // answers to earlier requests no longer match.
  ++model_.nurbs_transform_request_id;
  ProcessingWorker* worker =
      new_nurbs_transform_worker(mode.nurbs_canonical_surface_cad_model, *mode.nurbs_canonical_cell_matrix,
                                 *live.current_cell_matrix, live.translation_state, _request_token(model_));
  _start_job(worker, true, "Updating NURBS Surface for " + reason + "…");
  emit surface_transform_started();
}

// Fit and re-placement share the job slot, the busy state and the cleanup, and differ in their
// result handlers and in the button text. The three callbacks connect the worker's signals, clean
// up after the job and put the window into its busy state.
void NurbsModeController::_start_job(ProcessingWorker* worker, bool transform, const QString& status) {
  // A flag left over from an earlier cancel would make the handlers drop every report of this job.
  job_cancelled_ = false;
  model_.jobs.thickness.start<ProcessingWorker>(
      frame_.frame_widget(), worker,
      [this, transform](ProcessingWorker* job) {
        connect(job, &ProcessingWorker::progress, this, &NurbsModeController::_nurbs_surface_progress);
        if (transform) {
          connect_nurbs_generated(job, this, [this](const NurbsSurfaceGenerationPtr& result) {
            _nurbs_surface_transformed(result);
          });
          connect(job, &ProcessingWorker::failed, this, &NurbsModeController::_nurbs_surface_transform_failed);
        } else {
          connect_nurbs_generated(job, this,
                                  [this](const NurbsSurfaceGenerationPtr& result) { _nurbs_surface_finished(result); });
          connect(job, &ProcessingWorker::failed, this, &NurbsModeController::_nurbs_surface_failed);
        }
      },
      [this] {
        // Order matters here: the restore needs the copied mode and the cancel flag, so both are
        // cleared only after it. The solid controller's completion step comes last and so sees the
        // restored mode.
        pending_progress_.reset();
        ui_.thickness_panel->set_nurbs_surface_generating(false);
        job_running_ = false;
        if (job_cancelled_) _restore_replaced_surface();
        job_cancelled_ = false;
        // The copy is emptied so that it does not hold on to earlier results once the job is over.
        replaced_surface_ = WorkModeState();
        solids_._thickness_completed();
      },
      [this, transform, status] {
        ui_.open_action->setEnabled(false);
        sessions_._set_document_tabs_busy(true);
        ui_.export_stl_action->setEnabled(false);
        ui_.translation_panel->set_controls_enabled(false);
        ui_.cell_panel->set_controls_enabled(false);
        ui_.thickness_panel->set_busy();
        if (!transform) ui_.nurbs_surface_button->setText("Generating NURBS surface…");
        ui_.nurbs_surface_button->setEnabled(false);
        ui_.formula_panel->set_controls_enabled(false);
        _set_progress_value(ui_.progress_bar, 0);
        ui_.progress_bar->show();
        ui_.status_label->setText(status);
        job_running_ = true;
        ui_.thickness_panel->set_nurbs_surface_generating(true);
      });
}

void NurbsModeController::_cancel_nurbs_surface_job() {
  // Only a NURBS Surface job; a solid job has its own Cancel.
  if (!job_running_ || !model_.jobs.thickness.exists() || job_cancelled_) return;
  // The flag stays set until the job's cleanup runs. Until then progress, result and failure
  // handlers return early, and a second Cancel does nothing.
  job_cancelled_ = true;
  pending_progress_.reset();
  // An edit's re-placement asked for meanwhile would start the work again.
  pending_reason_.reset();
  // A transform answer that still arrives no longer matches the request.
  ++model_.nurbs_transform_request_id;
  // This only asks: the thread goes on until its work notices the request. The earlier surface
  // therefore comes back in the job's cleanup, not here.
  if (QThread* thread = model_.jobs.thickness.thread()) thread->requestInterruption();
  ui_.status_label->setText("Cancelling NURBS surface generation…");
}

// Runs from the cleanup of a cancelled job. Only the NURBS Surface fields are put back; a solid
// that was discarded when the fit started is not among them.
void NurbsModeController::_restore_replaced_surface() {
  WorkModeState& mode = model_.current_mode();
  const WorkModeState& before = replaced_surface_;
  mode.nurbs_surface_mesh = before.nurbs_surface_mesh;
  mode.nurbs_surface_cad_model = before.nurbs_surface_cad_model;
  mode.nurbs_canonical_surface_cad_model = before.nurbs_canonical_surface_cad_model;
  mode.nurbs_canonical_cell_matrix = before.nurbs_canonical_cell_matrix;
  // The surface counts as shown only if there is one and it was shown before the job.
  mode.showing_nurbs_surface = mode.nurbs_surface_mesh != nullptr && before.showing_nurbs_surface;
  ThicknessPanel* panel = ui_.thickness_panel;
  // With a solid mesh present the panel's result belongs to that solid and is left alone.
  if (!mode.solid_mesh) panel->clear_result(mode.nurbs_surface_cad_model != nullptr);
  // The busy panel wrote "Generating…" over the kept surface's status.
  panel->set_nurbs_surface_result(mode.nurbs_surface_cad_model ? nurbs_surface_info(*mode.nurbs_surface_cad_model)
                                                               : vgr_v2::Record());
  ui_.solid_action->setEnabled(mode.solid_mesh != nullptr || mode.nurbs_surface_mesh != nullptr);
  // The view is brought in line with the restored fields first, then the mode state is stored.
  work_modes_._show_mode_result();
  work_modes_._store_current_work_mode_state();
  ui_.status_label->setText("NURBS surface generation cancelled.");
}

void NurbsModeController::_nurbs_surface_progress(int value) {
  if (job_cancelled_) return;
  // The posted function checks the job and the flag again, because the job may have ended or been
  // cancelled between the report and its display.
  pending_progress_.post(this, value, [this](int shown) {
    if (!model_.jobs.thickness.exists() || job_cancelled_) return;
    _set_progress_value(ui_.progress_bar, shown);
    // A fit discards the stored base before it starts, so a base found here means that the running
    // job is a re-placement.
    const bool updating = model_.current_mode().nurbs_canonical_surface_cad_model != nullptr;
    ui_.status_label->setText(QString(updating ? "Updating" : "Generating") + " NURBS Surface… " +
                              QString::number(shown) + "%");
  });
}

// Common end of both jobs. The mesh, the model and the canonical pair are replaced together,
// because a later re-placement reads the canonical model and its cell matrix as belonging to each
// other.
void NurbsModeController::_store_surface(const NurbsSurfaceGeneration& result,
                                         const vgr_v2::CellMatrix& canonical_cell) {
  // A progress report still waiting would otherwise overwrite the final status text.
  pending_progress_.reset();
  WorkModeState& mode = model_.current_mode();
  mode.nurbs_surface_mesh = result.preview;
  mode.nurbs_surface_cad_model = result.model;
  mode.nurbs_canonical_surface_cad_model = result.canonical_model;
  mode.nurbs_canonical_cell_matrix = canonical_cell;
  mode.showing_nurbs_surface = true;
  // The old result is cleared before the new one is set; in the other order the clearing would
  // come after the new information.
  ui_.thickness_panel->clear_result(true);
  ui_.thickness_panel->set_nurbs_surface_result(result.info);
  show_nurbs_surface_in_view(ui_, mode);
  // The solid layer now shows the midsurface, so its action is checked while the original and
  // smoothed layers are unchecked and hidden.
  set_action_checked(ui_.original_action, false);
  set_action_checked(ui_.smoothed_action, false);
  set_action_checked(ui_.solid_action, true);
  ui_.view->set_visible(ORIGINAL_LAYER, false);
  ui_.view->set_visible(SMOOTHED_LAYER, false);
  ui_.solid_action->setEnabled(true);
  work_modes_.update_controls();
  ui_.view->fit();
  _set_progress_value(ui_.progress_bar, 100);
}

void NurbsModeController::_nurbs_surface_finished(const NurbsSurfaceGenerationPtr& result) {
  if (job_cancelled_) return;  // finished before it saw the cancel
  run_guarded(
      "Showing the NURBS Surface",
      [&] {
        // A fit is canonical in the cell it was made in. The cell controls are disabled during the
        // job, so the current matrix stands for that cell; without one nothing is stored.
        if (!model_.live.current_cell_matrix) return;
        _store_surface(*result, *model_.live.current_cell_matrix);
        const vgr_v2::Record& info = result->info;
        // A missing time reads as 0 and shows as "0.000 s".
        const double seconds = info.is_object() ? info.value("elapsed_seconds", 0.0) : 0.0;
        ui_.status_label->setText("NURBS Surface generated in " +
                                  QString::fromStdString(vgr_v2::format_fixed(seconds, 3)) + " s: " +
                                  _patch_count_text(_record_patch_count(info)) + " B-Spline patches");
        // The session is captured after the store, so that the tab's saved state includes the new
        // surface.
        sessions_._capture_active_session();
      },
      [this](const QString& message, const QString& trace) { _nurbs_surface_failed(message, trace); });
}

// Serves both a failed job and an error while its result is being shown. The surface from before
// the job is not brought back here, as only a cancel does that.
void NurbsModeController::_nurbs_surface_failed(const QString& message, const QString& details) {
  pending_progress_.reset();
  // A CAD operation broken off by the cancel may fail instead of stopping.
  if (job_cancelled_) return;
  ui_.status_label->setText("NURBS Surface generation failed");
  ui_.thickness_panel->set_nurbs_surface_result(nullptr);
  work_modes_.update_controls();
  show_message(QMessageBox::Critical, frame_.frame_widget(), "NURBS Surface error",
               message.isEmpty() ? QString("Could not generate the NURBS Surface.") : message, details);
}

void NurbsModeController::_nurbs_surface_transformed(const NurbsSurfaceGenerationPtr& result) {
  if (job_cancelled_) return;
  // Only the answer to the newest request of the tab shown counts.
  if (result->request_token != _request_token(model_)) return;
  run_guarded(
      "Showing the NURBS Surface",
      [&] {
        // The matrix comes with the result and is not the current cell, which the base has only
        // been placed into. Storing the current one would pair the canonical model with the wrong
        // cell and distort the next re-placement.
        _store_surface(*result, result->canonical_cell_matrix);
        ui_.status_label->setText("NURBS Surface updated from stored patch topology: " +
                                  _patch_count_text(_record_patch_count(result->info)) + " B-Spline patches");
        sessions_._capture_active_session();
      },
      [this](const QString& message, const QString& trace) { _nurbs_surface_transform_failed(message, trace); });
}

// The stored base is left alone, so a later request can try the re-placement again without a new
// fit.
void NurbsModeController::_nurbs_surface_transform_failed(const QString& message, const QString& details) {
  pending_progress_.reset();
  if (job_cancelled_) return;
  ui_.status_label->setText("NURBS Surface transformation failed");
  ui_.thickness_panel->set_nurbs_surface_result(nullptr);
  work_modes_.update_controls();
  show_message(QMessageBox::Critical, frame_.frame_widget(), "NURBS transformation error",
               message.isEmpty() ? QString("Could not transform the NURBS Surface.") : message, details);
}

// Switches the view back to a stored surface without starting a job. Both the mesh and the model
// are needed: the mesh is drawn, and the patch count in the status comes from the model.
void NurbsModeController::_show_nurbs_surface() {
  WorkModeState& mode = model_.current_mode();
  if (!mode.nurbs_surface_mesh || !mode.nurbs_surface_cad_model) return;
  show_nurbs_surface_in_view(ui_, mode);
  mode.showing_nurbs_surface = true;
  set_action_checked(ui_.original_action, false);
  set_action_checked(ui_.smoothed_action, false);
  ui_.solid_action->setEnabled(true);
  set_action_checked(ui_.solid_action, true);
  ui_.view->set_visible(ORIGINAL_LAYER, false);
  ui_.view->set_visible(SMOOTHED_LAYER, false);
  ui_.status_label->setText("Showing NURBS Surface: " +
                            _patch_count_text(nurbs_patch_count(*mode.nurbs_surface_cad_model)) +
                            " B-Spline patches (no thickness)");
  work_modes_.update_controls();
  ui_.view->fit();
}

// Requests do not queue up: a newer one replaces the reason and restarts the timer, so several
// quick edits end in one re-placement for the latest state. The session is noted so that a tab
// change in between drops the request.
void NurbsModeController::_request_nurbs_surface_transform(const QString& reason) {
  pending_reason_ = reason;
  pending_session_id_ = model_.active_session_id;
  // A delay of 0 runs the handler on a later pass of the event loop, after the caller has finished
  // its own changes.
  pending_timer_.start(0);
}

void NurbsModeController::_run_pending_transform() {
  if (!pending_reason_) return;
  const WorkModeState& mode = model_.current_mode();
  // The conditions are checked when the timer fires, not when the request was made, since the tab,
  // the mode or the surface may have changed meanwhile.
  if (pending_session_id_ != model_.active_session_id || model_.work_mode != NURBS_WORK_MODE ||
      mode.nurbs_surface_mesh || !mode.nurbs_canonical_surface_cad_model) {
    // Another tab, Mesh mode (entering NURBS mode asks again) or nothing to
    // re-place.
    pending_reason_.reset();
    return;
  }
  // The reason is kept while the window is busy, so each retry checks all conditions afresh before
  // it starts anything.
  if (model_.jobs.is_busy()) {
    pending_timer_.start(PENDING_TRANSFORM_RETRY_MS);
    return;
  }
  // The reason is copied out and cleared before the start; clearing it afterwards would also wipe
  // a request made while the job is being started.
  const QString reason = *pending_reason_;
  pending_reason_.reset();
  _start_nurbs_surface_transform(reason);
}

}  // namespace vgr_app
