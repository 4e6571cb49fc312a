/*
 * Moves one live document state between the sessions of the open files. A tab change captures the
 * live model and widget states into the active session, changes the active id, then restores the
 * chosen session and rebuilds the view, panels and actions from it; the order matters because
 * capturing writes to whichever session is active. Tab signals, the close action and work-mode
 * changes lead in here, and a guard flag keeps tab changes made by this code from being handled as
 * the user's. Closing the shown file moves on to a neighbouring tab or, after the last one,
 * empties the widgets.
 */
#include "vgr_app/workspace/session_controller.hpp"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/parameters.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/document_tabs.hpp"
#include "vgr_app/workspace/formula_controller.hpp"
#include "vgr_app/formula/formula_panel.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/workspace/message_boxes.hpp"
#include "vgr_app/workspace/nurbs_mode_controller.hpp"
#include "vgr_app/workspace/periodic_preview.hpp"
#include "vgr_app/workspace/solid_controller.hpp"
#include "vgr_app/workspace/work_mode_controller.hpp"
#include "vgr_app/workspace/workspace_frame.hpp"
#include "vgr_app/workspace/workspace_model.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"

namespace vgr_app {

SessionController::SessionController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                                     WorkModeController& work_modes, QObject* parent)
    : QObject(parent), model_(model), ui_(widgets), frame_(frame), work_modes_(work_modes) {
  connect(ui_.document_tabs, &DocumentTabStrip::current_session_changed, this,
          &SessionController::_document_tab_changed);
  connect(ui_.document_tabs, &DocumentTabStrip::close_session_requested, this,
          &SessionController::_close_document_session);
  connect(ui_.close_tab_action, &QAction::triggered, this, &SessionController::_close_current_document);
  // A mode change is captured at once, so the session is up to date before the next tab change or
  // close.
  connect(&work_modes_, &WorkModeController::mode_changed, this, &SessionController::_capture_active_session);
}

// Does nothing without an active session. The view's tilings and the work mode's state go into the
// live state first, because store_live_into takes that state as it stands at the call.
void SessionController::_capture_active_session() {
  DocumentSession* session = model_.active_session();
  if (session == nullptr) return;
  // What the view cropped for the shown arrangement comes back with the file.
  model_.live.source_tiling = ui_.view->tiled_geometry(ORIGINAL_LAYER);
  model_.live.smoothed_tiling = ui_.view->tiled_geometry(SMOOTHED_LAYER);
  work_modes_._store_current_work_mode_state();
  model_.store_live_into(*session);
  session->status_text = ui_.status_label->text();
  session->details_tab_index = ui_.details_tabs->currentIndex();
  session->original_visible = ui_.original_action->isChecked();
  session->smoothed_visible = ui_.smoothed_action->isChecked();
  session->solid_visible = ui_.solid_action->isChecked();
  session->cell_visible = ui_.cell_action->isChecked();
  session->edges_visible = ui_.edges_action->isChecked();
  // Without a surface these three keep what the session held before; _show_session returns before
  // it would read them for such a session.
  if (model_.live.surface != nullptr) {
    session->cell_geometry_state = ui_.cell_panel->state();
    session->formula_settings = std::make_shared<const FourierFormulaSettings>(ui_.formula_panel->settings());
    session->camera_state = ui_.view->camera_state();
  }
  emit document_changed();
}

// A failure in _show_session goes to the second function, which sets the title and actions from
// whatever became live. The signal follows in both cases, so the read-outs match the live state
// even after a failed restore.
void SessionController::_restore_document_session(DocumentSession& session) {
  run_guarded(
      "Showing " + session.source_path.toStdString(), [&] { _show_session(session); },
      [this, &session](const QString& message, const QString& trace) {
        frame_.frame_widget()->setWindowTitle("Vugra 3D — " + session.title);
        frame_.set_actions_for_model(model_.live.surface != nullptr);
        ui_.status_label->setText(session.title + " could not be shown");
        show_message(QMessageBox::Critical, frame_.frame_widget(), "Vugra 3D error", message, trace);
      });
  emit document_changed();
}

// The pending thickness-limit request belongs to the file being left, so it is cancelled before
// the live state is replaced. The current mode is looked up only after the restore, since the
// session brings its own work mode.
void SessionController::_show_session(DocumentSession& session) {
  model_.cancel_thickness_limit_request();
  model_.restore_live_from(session);
  const LiveDocumentState& live = model_.live;
  const WorkModeState& mode = model_.current_mode();

  // Emptied first, so that a layer this session lacks, such as a solid or a cell, does not stay
  // behind from the previous file.
  ui_.view->clear();
  set_action_checked(ui_.original_action, session.original_visible);
  set_action_checked(ui_.smoothed_action, session.smoothed_visible);
  set_action_checked(ui_.solid_action, session.solid_visible);
  set_action_checked(ui_.cell_action, session.cell_visible);
  set_action_checked(ui_.edges_action, session.edges_visible);

  if (live.surface == nullptr) {
    _clear_document_widgets();
    return;
  }

  // A session with no captured cell state starts from the surface's own bounds, shown in mm. The
  // same bounds are passed beside the state in either case.
  const CellGeometryState cell_state = session.cell_geometry_state.value_or(
      CellGeometryState{live.surface->bound_sizes, live.surface->bound_degrees, "mm"});
  ui_.cell_panel->restore_state(cell_state, live.surface->bound_sizes, live.surface->bound_degrees);
  ui_.translation_panel->restore_state(live.translation_state);
  ui_.formula_panel->restore_state(
      session.formula_settings ? std::optional(*session.formula_settings) : std::nullopt, model_.formula_model,
      live.smoothed_display_mesh != nullptr);
  work_modes_.show_mode(model_.work_mode);
  work_modes_._load_work_mode_state(model_.work_mode);

  const std::string& unit = cell_state.display_unit;
  // The cell lengths are the norms of the matrix rows, so a row (3, 4, 0) has length 5 before
  // conversion to the display unit. Without a cell matrix neither the lengths nor the curvature
  // units are set here.
  if (live.current_cell_matrix) {
    const vgr_v2::CellMatrix& matrix = *live.current_cell_matrix;
    ui_.translation_panel->set_cell_lengths(
        lengths_for_display({matrix.row(0).norm(), matrix.row(1).norm(), matrix.row(2).norm()}, unit),
        QString::fromStdString(unit_symbol(unit)));
    ui_.view->set_curvature_units(millimetres_per_unit(unit), unit_symbol(unit));
  }
  ui_.translation_panel->set_surface_face_count(live.smoothed_display_mesh ? live.smoothed_display_mesh->faces.rows()
                                                                           : 0);
  show_periodic_preview(*ui_.view, live.translation_state, live.current_cell_matrix);

  // The arrangement and these tilings, read back from the view by _capture_active_session, are
  // handed over before set_surface is called for either layer.
  ui_.view->set_prepared_geometry(ORIGINAL_LAYER, live.source_tiling);
  ui_.view->set_prepared_geometry(SMOOTHED_LAYER, live.smoothed_tiling);
  if (live.source_display_mesh) {
    ui_.view->set_surface(ORIGINAL_LAYER, live.source_display_mesh, session.original_visible, true,
                          live.source_normals);
  }
  if (live.smoothed_display_mesh) {
    ui_.view->set_surface(SMOOTHED_LAYER, live.smoothed_display_mesh, session.smoothed_visible, true,
                          live.smoothed_normals);
  }
  // The solid layer holds one thing at a time: the NURBS Surface when the mode was showing it and
  // its mesh exists, else the solid with its selected part, else nothing.
  if (mode.showing_nurbs_surface && mode.nurbs_surface_mesh) {
    show_nurbs_surface_in_view(ui_, mode, session.solid_visible);
  } else if (mode.solid_mesh) {
    show_solid_in_view(ui_, mode, mode.selected_solid_component, session.solid_visible);
  }
  if (live.cell_display_mesh) ui_.view->set_cell(*live.cell_display_mesh, session.cell_visible);
  ui_.view->set_edges_visible(session.edges_visible);
  ui_.view->restore_camera_state(session.camera_state);

  ui_.cell_panel->set_controls_enabled(live.smoothed_display_mesh != nullptr);

  ui_.formula_panel->set_controls_enabled(live.smoothed_display_mesh != nullptr);
  ui_.thickness_panel->set_controls_enabled(live.smoothed_display_mesh != nullptr);
  ui_.translation_panel->set_controls_enabled(true);
  frame_.set_actions_for_model(true);

  // The saved index is kept within the present tabs: index 5 with three tabs becomes 2, and with
  // no tabs the upper bound is held at 0 so that the range stays valid.
  ui_.details_tabs->setCurrentIndex(
      std::clamp(session.details_tab_index, 0, std::max(0, ui_.details_tabs->count() - 1)));
  ui_.status_label->setText(session.status_text.isEmpty() ? session.title + " ready" : session.status_text);
  ui_.details_button->setEnabled(!live.processing_report_text.isEmpty());
  frame_.frame_widget()->setWindowTitle("Vugra 3D — " + session.title);
  emit session_restored();
}

// Serves both a session without a surface and the state after the last close. It emits
// document_changed itself because the last close does not pass through _restore_document_session;
// in the other case the signal comes twice, so listeners must stand a repeat.
void SessionController::_clear_document_widgets() {
  ui_.view->clear();
  show_single_origin(*ui_.view);
  ui_.model_tree->clear();
  ui_.translation_panel->reset(false);
  ui_.translation_panel->set_surface_face_count(0);
  ui_.translation_panel->set_controls_enabled(false);
  discard_formula(model_, ui_, "Not fitted");
  ui_.cell_panel->set_controls_enabled(false);
  ui_.formula_panel->set_controls_enabled(false);
  ui_.thickness_panel->clear_result();
  ui_.thickness_panel->set_controls_enabled(false);
  ui_.details_button->setEnabled(false);
  frame_.set_actions_for_model(false);
  emit document_changed();
}

void SessionController::_set_document_tabs_busy(bool busy) {
  ui_.document_tabs->setEnabled(!busy);
  const bool closable = !busy || model_.jobs.only_cancellable_jobs_busy();
  ui_.close_tab_action->setEnabled(closable && model_.active_session_id.has_value());
}

// The session must already be in the map, as at() throws for an unknown id. While the guard is set
// _document_tab_changed returns at once, so adding a tab never starts a restore; that is left to
// the caller.
void SessionController::_add_document_tab(int session_id) {
  const DocumentSession& session = model_.sessions.at(session_id);
  tab_change_guard_ = true;
  ui_.document_tabs->add_session(session_id, session.title, session.source_path);
  ui_.document_tabs->set_current_session(session_id);
  tab_change_guard_ = false;
}

void SessionController::_select_document_tab(int session_id) {
  tab_change_guard_ = true;
  ui_.document_tabs->set_current_session(session_id);
  tab_change_guard_ = false;
}

void SessionController::_switch_to_session(int session_id) {
  if (model_.active_session_id == session_id) return;
  const auto found = model_.sessions.find(session_id);
  if (found == model_.sessions.end()) return;
  // Captured while the old id is still active; after the next line the old file's state would be
  // written into the new session.
  _capture_active_session();
  model_.active_session_id = session_id;
  _select_document_tab(session_id);
  _restore_document_session(found->second);
}

void SessionController::_document_tab_changed(std::optional<int> session_id) {
  if (tab_change_guard_ || !session_id || model_.jobs.is_busy()) return;
  _switch_to_session(*session_id);
}

// The id is passed by value, so it stays valid when the close resets active_session_id.
void SessionController::_close_current_document() {
  if (model_.active_session_id) _close_document_session(*model_.active_session_id);
}

// Interruption is only a request: the threads may still run when this returns, and nothing here
// waits for them.
void SessionController::_stop_jobs_of_active_session() {
  for (JobSlot* job : {&model_.jobs.pipeline, &model_.jobs.display_geometry}) {
    if (QThread* thread = job->thread()) thread->requestInterruption();
  }
  model_.pipeline_session_id.reset();
  model_.display_geometry_session_id.reset();
  model_.pipeline_failed_session_id.reset();
}

void SessionController::_close_document_session(int session_id) {
  if (model_.jobs.is_busy() && !model_.jobs.only_cancellable_jobs_busy()) {
    show_message(QMessageBox::Information, frame_.frame_widget(), "Operation in progress",
                 "Wait for the current operation to finish before closing this file.");
    return;
  }
  // The position is read before the tab is removed, because the choice of the following tab needs
  // it. An id without a tab ends the call here.
  const int index = ui_.document_tabs->index_for_session(session_id);
  if (index < 0) return;
  const bool active = model_.active_session_id == session_id;
  // Only the shown file can have a reading or cell job: the tabs are locked
  // while one runs.
  if (active && model_.jobs.is_busy()) _stop_jobs_of_active_session();
  if (active) _capture_active_session();

  // The tab that takes the closed one's place in screen order.
  std::optional<int> following;
  if (active) {
    QList<int> remaining = ui_.document_tabs->session_ids();
    remaining.removeAll(session_id);
    // With tabs A, B, C, closing B (index 1) leaves A, C and picks C at index 1; closing C (index
    // 2) is limited to index 1 and picks B.
    if (!remaining.isEmpty()) following = remaining[std::min<qsizetype>(index, remaining.size() - 1)];
  }

  tab_change_guard_ = true;
  ui_.document_tabs->remove_session(session_id);
  tab_change_guard_ = false;
  model_.sessions.erase(session_id);
  // For a file in the background the tab and map entry are all that goes; the live state belongs
  // to another session.
  if (!active) return;

  model_.cancel_thickness_limit_request();
  model_.active_session_id.reset();
  if (following) {
    model_.active_session_id = *following;
    _select_document_tab(*following);
    _restore_document_session(model_.sessions.at(*following));
    // An interrupted job may not have ended yet, so the lock follows is_busy instead of being
    // lifted outright.
    _set_document_tabs_busy(model_.jobs.is_busy());
    return;
  }

  // The last file was closed.
  model_.reset_live(std::nullopt);
  // The live state is reset before this call, since document_changed is emitted at its end and
  // listeners rebuild from the live state.
  _clear_document_widgets();
  work_modes_.show_mode(model_.work_mode);
  ui_.close_tab_action->setEnabled(false);
  frame_.frame_widget()->setWindowTitle("Vugra 3D — LQX Surface");
  frame_.show_file_selector();
}

}  // namespace vgr_app
