/*
 * Runs the two background jobs that produce a solid, a direct generation and a search for the
 * thickness that gives a volume fraction, and puts their results into the current work mode, the
 * view and the panel. Both use the same job slot, lock the same controls and finish through the
 * same completion step, so only one can run at a time. A generation discards the old solid at its
 * start and keeps a copy for a cancel; a search leaves the old solid alone until it has an answer.
 * Two flags tell late or missing worker reports apart, and invalidation clears results whose input
 * has changed.
 */
#include "vgr_app/workspace/solid_controller.hpp"

#include <QAction>
#include <QMessageBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <algorithm>

#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/documents/nurbs_jobs.hpp"
#include "vgr_app/formula/formula_panel.hpp"
#include "vgr_app/solids/print_metrics.hpp"
#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/message_boxes.hpp"
#include "vgr_app/workspace/nurbs_mode_controller.hpp"
#include "vgr_app/workspace/session_controller.hpp"
#include "vgr_app/workspace/work_mode_controller.hpp"
#include "vgr_app/workspace/workspace_frame.hpp"
#include "vgr_app/workspace/workspace_model.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {

namespace {

// A record that is not an object counts as the mesh method, and a key that find_solid_method does
// not know is shown as it is.
QString _method_label(const vgr_v2::Record& info) {
  const std::string key = info.is_object() ? info.value("method_key", std::string(MESH_SOLIDIFICATION))
                                           : std::string(MESH_SOLIDIFICATION);
  const SolidMethod* method = find_solid_method(key);
  return QString::fromStdString(method ? std::string(method->label) : key);
}

// See LoadingController: a progress bar repaints at once on a new value
// unless its updates are suspended.
void _set_progress_value(QProgressBar* bar, int value) {
  bar->setUpdatesEnabled(false);
  // Values outside the percentage range are limited, so 130 is shown as 100 and -5 as 0.
  bar->setValue(std::clamp(value, 0, 100));
  bar->setUpdatesEnabled(true);
}

}  // namespace

// An index from 0 up to the number of components minus one selects a part, and the patch
// boundaries follow that choice. The old boundaries are cleared before anything else, so a solid
// without a CAD model ends up with none instead of those of the previous solid.
void show_solid_in_view(WorkspaceWidgets& widgets, const WorkModeState& mode, int index, bool visible) {
  const ShownSolid shown = shown_solid(mode, index);
  widgets.view->clear_cad_patch_boundaries(false);
  widgets.view->set_surface(SOLID_LAYER, shown.mesh, visible, true, shown.normals);
  if (!mode.solid_cad_model) return;
  const bool part = index >= 0 && static_cast<std::size_t>(index) < mode.solid_components.size();
  const std::vector<vgr_v2::Points>* edges = &nurbs_solid_patch_boundaries(*mode.solid_cad_model);
  // A part uses its own boundaries, not those of the whole solid, which would also outline the
  // parts not shown. If there is no entry for it, the pointer is null and no boundaries are drawn.
  if (part) {
    const auto i = static_cast<std::size_t>(index);
    edges = i < mode.solid_component_patch_boundaries.size() ? mode.solid_component_patch_boundaries[i].get()
                                                              : nullptr;
  }
  if (edges != nullptr && !edges->empty()) widgets.view->set_cad_patch_boundaries(*edges);
}

SolidController::SolidController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                                 SessionController& sessions, WorkModeController& work_modes, QObject* parent)
    : QObject(parent), model_(model), ui_(widgets), frame_(frame), sessions_(sessions), work_modes_(work_modes) {
  ThicknessPanel* panel = ui_.thickness_panel;
  connect(panel, &ThicknessPanel::generate_requested, this, &SolidController::_generate_thickness);
  connect(panel, &ThicknessPanel::remove_requested, this, &SolidController::_remove_solid);
  connect(panel, &ThicknessPanel::component_selected, this, &SolidController::_show_solid_component);
  connect(panel, &ThicknessPanel::show_solid_requested, this, &SolidController::_show_solid);
  connect(panel, &ThicknessPanel::volume_fraction_search_requested, this,
          &SolidController::_find_thickness_for_volume_fraction);
  connect(panel, &ThicknessPanel::cancel_volume_fraction_search_requested, this,
          &SolidController::_cancel_volume_fraction_search);
  connect(panel, &ThicknessPanel::cancel_generation_requested, this, &SolidController::_cancel_thickness_generation);
}

// Common start of both jobs. Nothing in here lifts the lock again: _thickness_completed hides the
// bar, updates the mode's controls and emits job_ended for the rest.
void SolidController::_lock_for_solid_job(const QString& status) {
  ui_.open_action->setEnabled(false);
  sessions_._set_document_tabs_busy(true);
  ui_.export_stl_action->setEnabled(false);
  ui_.translation_panel->set_controls_enabled(false);
  ui_.cell_panel->set_controls_enabled(false);
  ui_.formula_panel->set_controls_enabled(false);
  ui_.thickness_panel->set_busy();
  ui_.nurbs_surface_button->setEnabled(false);
  _set_progress_value(ui_.progress_bar, 0);
  ui_.progress_bar->show();
  ui_.status_label->setText(status);
}

// Needs an idle job slot, a smoothed mesh and a cell matrix, else the request is dropped. The mode
// is copied before _invalidate_solid clears it; the other way round a cancel would have nothing to
// bring back. Both preserve flags are set so that the NURBS Surface is still there for the worker
// below.
void SolidController::_generate_thickness(const ThicknessState& state) {
  const LiveDocumentState& live = model_.live;
  if (model_.jobs.is_busy() || !live.smoothed_display_mesh || !live.current_cell_matrix) return;
  // Kept until the job ends, for a cancel to bring back.
  replaced_solid_ = model_.current_mode();
  generation_cancelled_ = false;
  _invalidate_solid(true, true);
  // While the job runs the view shows what it builds on (the NURBS Surface
  // or the smoothed surface) rather than an empty cell.
  ui_.solid_action->setEnabled(model_.current_mode().nurbs_surface_mesh != nullptr);
  work_modes_._show_mode_result();
  const SolidMethod* method = find_solid_method(state.method);
  const QString label = QString::fromStdString(method ? std::string(method->label) : state.method);
  // The NURBS method offsets the NURBS Surface the user has, else fits one.
  auto* worker = new ThicknessWorker(live.smoothed_display_mesh, *live.current_cell_matrix, live.translation_state,
                                     ThicknessSettings{state.thickness_mm, state.method, state.inversion},
                                     live.surface, model_.current_mode().nurbs_surface_cad_model);
  // The three functions passed here connect the worker's reports, clean up at the end of the job
  // and prepare the widgets. The label is captured by value because the local variable may be gone
  // when the function runs.
  model_.jobs.thickness.start<ThicknessWorker>(
      frame_.frame_widget(), worker,
      [this](ThicknessWorker* job) {
        connect(job, &ThicknessWorker::progress, this, &SolidController::_thickness_progress);
        connect(job, &ThicknessWorker::generated, this, &SolidController::_thickness_finished);
        connect(job, &ThicknessWorker::failed, this, &SolidController::_thickness_failed);
      },
      [this] {
        ui_.thickness_panel->set_generating(false);
        // The restore reads replaced_solid_ and must come before the copy is emptied. Emptying it
        // afterwards releases the meshes and CAD model of the old solid, and the cleared flag lets
        // the next job's reports through.
        if (generation_cancelled_) _restore_replaced_solid();
        generation_cancelled_ = false;
        replaced_solid_ = WorkModeState();
        _thickness_completed();
      },
      [this, label] {
        progress_caption_ = "Generating solid…";
        _lock_for_solid_job("Generating " + label + "…");
        ui_.thickness_panel->set_generating(true);
      });
}

void SolidController::_cancel_thickness_generation() {
  // Only a solid job; the search has its own Cancel.
  if (model_.jobs.thickness.worker_as<ThicknessWorker>() == nullptr || generation_cancelled_) return;
  // From here on progress, result and failure reports of this job are ignored, even if the worker
  // finishes before it notices the request. The old solid returns only in the job's end function,
  // not here. A second cancel finds the flag set and does nothing.
  generation_cancelled_ = true;
  pending_progress_.reset();
  if (QThread* thread = model_.jobs.thickness.thread()) thread->requestInterruption();
  ui_.status_label->setText("Cancelling solid generation…");
}

// Copies back only the solid's fields. The NURBS Surface and its base were preserved when the job
// started, and the thickness settings stay as they are now in the mode.
void SolidController::_restore_replaced_solid() {
  WorkModeState& mode = model_.current_mode();
  const WorkModeState& before = replaced_solid_;
  mode.solid_mesh = before.solid_mesh;
  mode.solid_display_mesh = before.solid_display_mesh;
  mode.solid_normals = before.solid_normals;
  mode.solid_components = before.solid_components;
  mode.solid_component_display_meshes = before.solid_component_display_meshes;
  mode.solid_component_normals = before.solid_component_normals;
  mode.solid_component_patch_boundaries = before.solid_component_patch_boundaries;
  mode.selected_solid_component = before.selected_solid_component;
  mode.solid_info = before.solid_info;
  mode.solid_cad_model = before.solid_cad_model;
  // Without an earlier solid the flag is left alone, so the mode goes on showing what it showed
  // during the job.
  if (mode.solid_mesh) mode.showing_nurbs_surface = before.showing_nurbs_surface;
  ThicknessPanel* panel = ui_.thickness_panel;
  if (mode.solid_mesh && mode.solid_info.is_object()) {
    panel->set_result(mode.solid_info);
    panel->set_selected_component(mode.selected_solid_component, false);
  } else {
    // The panel is told that a NURBS Surface remains only in the NURBS work mode; a surface model
    // alone is not enough.
    const bool surface = model_.work_mode == NURBS_WORK_MODE && mode.nurbs_surface_cad_model != nullptr;
    panel->clear_result(surface);
  }
  // The busy panel wrote "Generating…" over the NURBS Surface's status.
  panel->set_nurbs_surface_result(mode.nurbs_surface_cad_model ? nurbs_surface_info(*mode.nurbs_surface_cad_model)
                                                               : vgr_v2::Record());
  ui_.solid_action->setEnabled(mode.solid_mesh != nullptr || mode.nurbs_surface_mesh != nullptr);
  // Runs after all fields are back, since it shows the mode's result as it then stands; storing
  // the mode comes after that.
  work_modes_._show_mode_result();
  work_modes_._store_current_work_mode_state();
  ui_.status_label->setText("Solid generation cancelled.");
}

// Unlike a generation this invalidates nothing at the start, so a cancelled or failed search
// leaves the existing solid in the mode. Only _volume_fraction_found replaces it.
void SolidController::_find_thickness_for_volume_fraction(const ThicknessState& state, double target_volume_fraction) {
  const LiveDocumentState& live = model_.live;
  if (model_.jobs.is_busy() || !live.smoothed_display_mesh || !live.current_cell_matrix) return;
  auto* worker = new VolumeFractionWorker(live.smoothed_display_mesh, *live.current_cell_matrix,
                                          live.translation_state, target_volume_fraction, state.inversion);
  const QString target = QString::fromStdString(vgr_v2::format_general(target_volume_fraction, 6));
  // Cleared before the start, so that the end function can tell a search that reported a result or
  // a failure from one that reported neither.
  search_answered_ = false;
  model_.jobs.thickness.start<VolumeFractionWorker>(
      frame_.frame_widget(), worker,
      [this](VolumeFractionWorker* job) {
        connect(job, &VolumeFractionWorker::progress, this, &SolidController::_thickness_progress);
        connect(job, &VolumeFractionWorker::found, this, &SolidController::_volume_fraction_found);
        connect(job, &VolumeFractionWorker::failed, this, &SolidController::_volume_fraction_failed);
      },
      [this] { _volume_fraction_completed(); },
      [this, target] {
        progress_caption_ = "Finding the thickness…";
        _lock_for_solid_job("Finding the thickness for volume fraction " + target + "…");
        ui_.thickness_panel->set_volume_fraction_searching(true);
      });
}

// No flag is set, unlike for a generation: an answer that arrives after the request is still
// taken, and the search counts as cancelled only if none comes.
void SolidController::_cancel_volume_fraction_search() {
  // Only the search is cancelled here; a solid job runs to its end.
  if (model_.jobs.thickness.worker_as<VolumeFractionWorker>() == nullptr) return;
  if (QThread* thread = model_.jobs.thickness.thread()) thread->requestInterruption();
  ui_.status_label->setText("Cancelling the thickness search…");
}

// Takes the found thickness and its solid in one step, so no second generation is needed. The
// generation's own handler does the showing; it would return early on generation_cancelled_, but
// that flag is set only while a ThicknessWorker runs and cleared when its job ends.
void SolidController::_volume_fraction_found(double thickness_mm, const ThicknessGenerationPtr& result) {
  search_answered_ = true;
  // The thickness first, so the captured session holds it with its solid.
  ui_.thickness_panel->set_found_thickness(thickness_mm);
  // The old solid goes only now that its replacement is in hand; the NURBS Surface and its base
  // are kept.
  _invalidate_solid(true, true);
  _thickness_finished(result);
  const WorkModeState& mode = model_.current_mode();
  if (mode.solid_mesh != result->mesh) return;  // showing it failed
  const std::string reached = "Volume fraction " + format_volume_fraction(mode.solid_info) + " at " +
                              _display_length(thickness_mm, ui_.thickness_panel->panel_model().unit_key) + "; ";
  // The handler above has already written the usual generation message, so the reached fraction
  // and thickness are put in front of it, not in its place.
  ui_.status_label->setText(QString::fromStdString(reached) + ui_.status_label->text());
}

void SolidController::_volume_fraction_failed(const QString& message, const QString& details) {
  // A failure is an answer too; without this the end function would overwrite the failure status
  // with the one for a cancelled search.
  search_answered_ = true;
  pending_progress_.reset();
  ui_.status_label->setText("Thickness search failed");
  _restore_panel_result();
  show_message(QMessageBox::Critical, frame_.frame_widget(), "Thickness error",
               message.isEmpty() ? QString("Could not find the thickness.") : message, details);
}

// Runs at the end of every search. If neither a result nor a failure was reported, the search was
// cancelled and the panel, made busy at the start, gets its former result back.
void SolidController::_volume_fraction_completed() {
  ui_.thickness_panel->set_volume_fraction_searching(false);
  if (!search_answered_) {
    _restore_panel_result();
    ui_.status_label->setText("Thickness search cancelled");
  }
  search_answered_ = false;
  _thickness_completed();
}

// Rewrites the panel from the mode, which a search leaves untouched until it succeeds: the solid's
// record if there is one, else an empty result that still names a NURBS Surface in the NURBS work
// mode.
void SolidController::_restore_panel_result() {
  const WorkModeState& mode = model_.current_mode();
  if (mode.solid_mesh && mode.solid_info.is_object()) {
    ui_.thickness_panel->set_result(mode.solid_info);
  } else {
    ui_.thickness_panel->clear_result(model_.work_mode == NURBS_WORK_MODE && mode.nurbs_surface_cad_model != nullptr);
  }
}

// Receives the progress of both jobs; the caption set at the start tells them apart, as in
// "Finding the thickness… 40%".
void SolidController::_thickness_progress(int value) {
  if (generation_cancelled_) return;
  pending_progress_.post(this, value, [this](int shown) {
    // Checked again because the posted function can run later than the report, when the job may
    // have ended or been cancelled and its text would cover the final status.
    if (!model_.jobs.thickness.exists() || generation_cancelled_) return;
    _set_progress_value(ui_.progress_bar, shown);
    ui_.status_label->setText(progress_caption_ + " " + QString::number(shown) + "%");
  });
}

// Takes the result of a generation or, through _volume_fraction_found, of a search. Pending
// progress is dropped first so that it cannot overwrite the closing message. An exception while
// storing or showing the solid is reported through _thickness_failed, the same way as a failure of
// the worker.
void SolidController::_thickness_finished(const ThicknessGenerationPtr& result) {
  pending_progress_.reset();
  if (generation_cancelled_) return;  // finished before it saw the cancel
  run_guarded(
      "Showing the solid",
      [&] {
        WorkModeState& mode = model_.current_mode();
        mode.solid_mesh = result->mesh;
        mode.solid_display_mesh = result->display_mesh;
        mode.solid_normals = result->normals;
        mode.solid_info = result->info;
        mode.solid_cad_model = result->cad_model;
        // Only an inversion result keeps its parts. For other solids the four part lists are
        // emptied together, so no part index is valid and the view shows the whole solid.
        const bool inversion = result->info.is_object() && result->info.value("inversion", false);
        mode.solid_components = inversion ? result->components : std::vector<MeshPtr>{};
        mode.solid_component_display_meshes =
            inversion ? result->component_display_meshes : std::vector<MeshPtr>{};
        mode.solid_component_normals = inversion ? result->component_normals : std::vector<NormalsPtr>{};
        mode.solid_component_patch_boundaries =
            inversion ? result->component_patch_boundaries : std::vector<PatchBoundariesPtr>{};
        // A part chosen in the previous solid means nothing in this one, so the selection returns
        // to the whole.
        mode.selected_solid_component = -1;
        mode.showing_nurbs_surface = false;
        // A NURBS solid fitted its own NURBS Surface when there was none:
        // that surface becomes the mode's, to show and to offset again. A
        // canonical fit is also the base, as the NURBS button's fit is, so
        // that a later cell or translation re-places it; a fit over another
        // arrangement leaves the base as it was.
        if (result->source_surface && result->source_surface_preview) {
          mode.nurbs_surface_cad_model = result->source_surface;
          mode.nurbs_surface_mesh = result->source_surface_preview;
          if (result->canonical_surface && result->canonical_cell_matrix) {
            mode.nurbs_canonical_surface_cad_model = result->canonical_surface;
            mode.nurbs_canonical_cell_matrix = result->canonical_cell_matrix;
          }
        }

        show_solid_in_view(ui_, mode, -1);
        // QAction::setChecked emits toggled when the state changes, so slots connected to these
        // actions run here, after the new solid is already in the view.
        ui_.original_action->setChecked(false);
        ui_.smoothed_action->setChecked(false);
        ui_.solid_action->setEnabled(true);
        ui_.solid_action->setChecked(true);
        ui_.thickness_panel->set_result(mode.solid_info);
        work_modes_.update_controls();
        ui_.view->fit();
        _set_progress_value(ui_.progress_bar, 100);
        const vgr_v2::Record& info = mode.solid_info;
        ui_.status_label->setText(
            _method_label(info) + " generated in " +
            QString::fromStdString(vgr_v2::format_fixed(info.value("elapsed_seconds", 0.0), 3)) + " s: " +
            QString::fromStdString(vgr_v2::format_count(info.value("triangle_count", std::int64_t{0}))) +
            " triangles; watertight and manifold");
        // Captured last, so the session receives the checked actions, the fitted camera and the
        // final status text along with the solid.
        sessions_._capture_active_session();
      },
      [this](const QString& message, const QString& trace) { _thickness_failed(message, trace); });
}

// Reached from a failed worker and from a failure to show a finished solid. The replaced solid
// does not come back here as it does after a cancel; its copy is dropped when the job ends.
void SolidController::_thickness_failed(const QString& message, const QString& details) {
  pending_progress_.reset();
  // A CAD operation broken off by the cancel may fail instead of stopping.
  if (generation_cancelled_) return;
  const WorkModeState& mode = model_.current_mode();
  // In the NURBS work mode a surface outlives the failed solid, so the panel has to go on offering
  // it.
  const bool surface = model_.work_mode == NURBS_WORK_MODE && mode.nurbs_surface_cad_model != nullptr;
  ui_.thickness_panel->clear_result(surface);
  // The busy panel wrote "Generating…" over the kept surface's status.
  if (surface) ui_.thickness_panel->set_nurbs_surface_result(nurbs_surface_info(*mode.nurbs_surface_cad_model));
  // The job discarded the shown solid: the view goes back to what remains.
  if (!mode.solid_mesh) {
    ui_.solid_action->setEnabled(mode.nurbs_surface_mesh != nullptr);
    work_modes_._show_mode_result();
  }
  ui_.status_label->setText("Thickness generation failed");
  show_message(QMessageBox::Critical, frame_.frame_widget(), "Thickness error",
               message.isEmpty() ? QString("Could not generate a solid.") : message, details);
}

// Common end of both jobs, whether they succeeded, failed or were cancelled. job_ended comes last,
// when the bar is hidden and the mode's controls are up to date.
void SolidController::_thickness_completed() {
  pending_progress_.reset();
  ui_.progress_bar->hide();
  work_modes_.update_controls();
  emit job_ended();
}

// Ignored without a solid or while a job runs. An index outside the part list, -1 included, shows
// all parts and is stored as -1, so the mode never remembers an invalid part.
void SolidController::_show_solid_component(int index) {
  WorkModeState& mode = model_.current_mode();
  if (!mode.solid_mesh || model_.jobs.is_busy()) return;
  const bool valid = index >= 0 && index < static_cast<int>(mode.solid_components.size());
  QString label;
  show_solid_in_view(ui_, mode, valid ? index : -1);
  if (valid) {
    mode.selected_solid_component = index;
    // Parts are counted from 1 for the user: index 0 is "Inversion Part 1".
    label = "Inversion Part " + QString::number(index + 1);
  } else {
    mode.selected_solid_component = -1;
    label = "all Inversion parts";
  }
  mode.showing_nurbs_surface = false;
  set_action_checked(ui_.solid_action, true);
  ui_.status_label->setText("Showing " + label);
  // Stores the selected part in the session, where _show_session reads it to show the same part
  // again.
  sessions_._capture_active_session();
}

// Shows the whole solid, whichever part was visible, and turns the two surface layers off so that
// they do not overlap it. It clears showing_nurbs_surface because the solid takes the NURBS
// Surface's place in the shared layer.
void SolidController::_show_solid() {
  WorkModeState& mode = model_.current_mode();
  if (!mode.solid_mesh) return;
  show_solid_in_view(ui_, mode, -1);
  mode.showing_nurbs_surface = false;
  ui_.original_action->setChecked(false);
  ui_.smoothed_action->setChecked(false);
  ui_.solid_action->setEnabled(true);
  ui_.solid_action->setChecked(true);
  ui_.status_label->setText("Showing generated " + _method_label(mode.solid_info));
  work_modes_.update_controls();
  ui_.view->fit();
}

void SolidController::_remove_solid() {
  const WorkModeState& mode = model_.current_mode();
  // Decided before the invalidation, which empties solid_mesh; mode is a reference and sees that
  // change. With a solid on a NURBS Surface, the first removal takes the solid and keeps the
  // surface. A second one finds no solid, so the value is false and the surface and its base go as
  // well.
  const bool keep_surface = mode.solid_mesh != nullptr && mode.nurbs_surface_cad_model != nullptr;
  _invalidate_solid(keep_surface, keep_surface);
  // The invalidation has unchecked and disabled the solid action, so it is switched on again here
  // for the surface that now fills the layer.
  if (keep_surface && mode.nurbs_surface_mesh) {
    model_.current_mode().showing_nurbs_surface = true;
    show_nurbs_surface_in_view(ui_, mode);
    ui_.solid_action->setEnabled(true);
    ui_.solid_action->setChecked(true);
  } else if (model_.live.smoothed_display_mesh) {
    ui_.smoothed_action->setChecked(true);
  }
  ui_.status_label->setText(keep_surface ? "Generated solid removed; NURBS Surface restored"
                                         : "Generated solid removed; smoothed surface restored");
  work_modes_.update_controls();
  sessions_._capture_active_session();
}

// Clears the current mode's solid, and by the two flags also its NURBS Surface and the canonical
// base. They are separate so that a changed arrangement can drop the placed surface and still keep
// the base it was made from. Callers that keep the surface must enable the solid action again, as
// it is disabled here either way.
void SolidController::_invalidate_solid(bool preserve_nurbs_surface, bool preserve_nurbs_base) {
  WorkModeState& mode = model_.current_mode();
  // Evaluated before any reset, since the pointers it tests are the ones about to be emptied.
  const bool existed = mode.solid_mesh || mode.nurbs_surface_mesh || mode.nurbs_surface_cad_model ||
                       mode.nurbs_canonical_surface_cad_model;
  if (!preserve_nurbs_surface) {
    mode.nurbs_surface_mesh.reset();
    mode.nurbs_surface_cad_model.reset();
    mode.showing_nurbs_surface = false;
  }
  if (!preserve_nurbs_base) {
    mode.nurbs_canonical_surface_cad_model.reset();
    mode.nurbs_canonical_cell_matrix.reset();
  }
  // With nothing to discard, the view, the actions and the panel are left alone, and the mode is
  // not stored either.
  if (!existed) return;
  mode.solid_mesh.reset();
  mode.solid_display_mesh.reset();
  mode.solid_normals.reset();
  mode.solid_components.clear();
  mode.solid_component_display_meshes.clear();
  mode.solid_component_normals.clear();
  mode.solid_component_patch_boundaries.clear();
  mode.selected_solid_component = -1;
  // Null instead of an empty object: the code that fills the panel tests is_object before it uses
  // the record.
  mode.solid_info = nullptr;
  mode.solid_cad_model.reset();
  ui_.view->remove_surface(SOLID_LAYER);
  set_action_checked(ui_.solid_action, false);
  ui_.solid_action->setEnabled(false);
  ui_.thickness_panel->clear_result(preserve_nurbs_surface);
  work_modes_._store_current_work_mode_state();
}

// Resets the results of all modes, not just the current one, and keeps each mode's thickness
// settings. The canonical base and its cell matrix are copied up front, because the loop
// overwrites the state they are read from.
void SolidController::_invalidate_all_mode_results(bool preserve_nurbs_base) {
  const WorkModeState& nurbs = model_.mode_states[NURBS_WORK_MODE];
  const auto base = nurbs.nurbs_canonical_surface_cad_model;
  const auto base_cell = nurbs.nurbs_canonical_cell_matrix;
  _invalidate_solid(false, preserve_nurbs_base);
  // Needed although _invalidate_solid stores the mode too: that method returns early when there
  // was nothing to discard, and the loop below must read an up-to-date state.
  work_modes_._store_current_work_mode_state();
  for (auto& [key, state] : model_.mode_states) {
    WorkModeState fresh;
    fresh.thickness_state = state.thickness_state;
    // Only the NURBS mode gets the base back, and the surface and its matrix always travel as a
    // pair, since the matrix tells which cell the surface was fitted in.
    if (key == NURBS_WORK_MODE && preserve_nurbs_base) {
      fresh.nurbs_canonical_surface_cad_model = base;
      fresh.nurbs_canonical_cell_matrix = base_cell;
    }
    state = std::move(fresh);
  }
}

}  // namespace vgr_app
