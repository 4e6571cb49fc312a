// File tabs: capturing the live state of the shown file into its session,
// making another session live without reading or smoothing again, switching
// and closing tabs, and emptying the document widgets.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/parameters.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/document_tabs.hpp"
#include "vgr_app/workspace/main_window.hpp"

namespace vgr_app {

namespace {

// Zero-based index into details_tabs of the page that is shown only in mesh mode. It is a fixed
// position, so adding, removing or moving a page before it means changing this number too.
constexpr int FORMULA_TAB_INDEX = 4;

// One row of three zeros, meaning a single copy at the origin. It stands in for both origin lists
// whenever there is no cell matrix to compute real ones from.
vgr_v2::Points _single_zero_origin() { return vgr_v2::Points::Zero(1, 3); }

FractionalBound _bound(const vgr_v2::Point& point) { return {point(0), point(1), point(2)}; }

}  // namespace

// Gives null both when no file is active and when the active id has no entry in _sessions, so
// callers have to check. The pointer leads into _sessions and is dead once that entry is erased.
DocumentSession* MainWindow::_active_session() {
  if (!_active_session_id) return nullptr;
  const auto found = _sessions.find(*_active_session_id);
  return found == _sessions.end() ? nullptr : &found->second;
}

// Copies from the window into the session that _active_session_id names. It must therefore run
// before that id moves to another file, or one file's state would land in another's session. With
// no active session it does nothing.
void MainWindow::_capture_active_session() {
  DocumentSession* session = _active_session();
  if (session == nullptr) return;

  // The live members of the current work mode go into its stored state.
  WorkModeState& mode = _mode_states[work_mode];
  mode.solid_mesh = solid_mesh;
  mode.solid_components = solid_components;
  mode.selected_solid_component = selected_solid_component;
  mode.solid_info = solid_info;
  mode.solid_cad_model = solid_cad_model;
  // The NURBS fields are filled only while NURBS mode is current. In mesh mode they are stored as
  // null and false, so values still held by the live members do not enter the mesh mode's state.
  const bool nurbs = work_mode == NURBS_WORK_MODE;
  mode.nurbs_surface_mesh = nurbs ? nurbs_surface_mesh : nullptr;
  mode.nurbs_surface_cad_model = nurbs ? nurbs_surface_cad_model : nullptr;
  mode.nurbs_canonical_surface_cad_model = nurbs ? nurbs_canonical_surface_cad_model : nullptr;
  // The matrix is copied into a new shared constant object, so later changes to the live optional
  // do not reach the stored state. Restoring copies it back the other way.
  mode.nurbs_canonical_cell_matrix = nurbs && nurbs_canonical_cell_matrix
                                         ? std::make_shared<const vgr_v2::CellMatrix>(*nurbs_canonical_cell_matrix)
                                         : nullptr;
  mode.showing_nurbs_surface = nurbs && _showing_nurbs_surface;

  session->work_mode = work_mode;
  // Both modes are saved: the current one as just updated above, the other as it was when last
  // left. A later mode switch in the restored file can then still find its counterpart.
  session->mesh_mode_state = _mode_states[MESH_WORK_MODE];
  session->nurbs_mode_state = _mode_states[NURBS_WORK_MODE];
  // Without a live path the session keeps the one it already has.
  if (source_path) session->source_path = *source_path;
  session->document_state = live;
  session->status_text = status_label->text();
  session->details_tab_index = details_tabs->currentIndex();
  session->original_visible = original_action->isChecked();
  session->smoothed_visible = smoothed_action->isChecked();
  session->solid_visible = solid_action->isChecked();
  session->cell_visible = cell_action->isChecked();
  session->edges_visible = edges_action->isChecked();

  // Without a surface the cell panel, formula and camera are not read, and the session keeps
  // whatever it stored for them earlier.
  if (live.surface != nullptr) {
    session->cell_geometry_state = cell_panel->state();
    session->formula_model = formula_model;
    session->camera_state = view->camera_state();
  }
}

// The reverse of the capture. The live members are replaced first, because the panels and view
// layers below are filled from them. It does not touch _active_session_id; callers set that
// beforehand.
void MainWindow::_restore_document_session(DocumentSession& session) {
  // Done before the members change, so that a request begun for the previous file is not carried
  // over into this one.
  _cancel_thickness_limit_request();

  source_path = session.source_path;
  live = session.document_state;
  // Any stored value other than NURBS becomes mesh mode. work_mode is then sure to be one of the
  // two keys put into _mode_states next, and the lookup after it finds a restored entry.
  work_mode = session.work_mode == NURBS_WORK_MODE ? NURBS_WORK_MODE : MESH_WORK_MODE;
  _mode_states = {{MESH_WORK_MODE, session.mesh_mode_state}, {NURBS_WORK_MODE, session.nurbs_mode_state}};
  const WorkModeState& mode = _mode_states[work_mode];
  solid_mesh = mode.solid_mesh;
  solid_components = mode.solid_components;
  selected_solid_component = mode.selected_solid_component;
  solid_info = mode.solid_info;
  solid_cad_model = mode.solid_cad_model;
  nurbs_surface_mesh = mode.nurbs_surface_mesh;
  nurbs_surface_cad_model = mode.nurbs_surface_cad_model;
  nurbs_canonical_surface_cad_model = mode.nurbs_canonical_surface_cad_model;
  nurbs_canonical_cell_matrix = mode.nurbs_canonical_cell_matrix
                                    ? std::optional<vgr_v2::CellMatrix>(*mode.nurbs_canonical_cell_matrix)
                                    : std::nullopt;
  _showing_nurbs_surface = mode.showing_nurbs_surface;
  formula_model = session.formula_model;

  view->clear();
  // The same session flags are passed to the view with each layer below, so the checked actions
  // and the visible layers agree.
  _set_action_checked(original_action, session.original_visible);
  _set_action_checked(smoothed_action, session.smoothed_visible);
  _set_action_checked(solid_action, session.solid_visible);
  _set_action_checked(cell_action, session.cell_visible);
  _set_action_checked(edges_action, session.edges_visible);

  // With no surface there is nothing to draw. Emptying the widgets also resets the formula_model
  // assigned just above.
  if (live.surface == nullptr) {
    _clear_document_widgets();
    return;
  }

  // A session that has not yet been captured with a surface has no cell state. The surface's own
  // sizes and angles, shown in mm, are used instead.
  const CellGeometryState cell_state = session.cell_geometry_state.value_or(
      CellGeometryState{live.surface->bound_sizes, live.surface->bound_degrees, "mm"});
  cell_panel->restore_state(cell_state, live.surface->bound_sizes, live.surface->bound_degrees);
  translation_panel->restore_state(live.translation_state);

  // Page 1 is NURBS and page 0 is mesh. The guard is up during the call because setCurrentIndex
  // emits a change signal, which here does not come from the user picking a mode.
  _work_mode_guard = true;
  work_mode_tabs->setCurrentIndex(work_mode == NURBS_WORK_MODE ? 1 : 0);
  _work_mode_guard = false;
  details_tabs->setTabVisible(FORMULA_TAB_INDEX, work_mode == MESH_WORK_MODE);

  const std::string& unit = cell_state.display_unit;
  if (live.current_cell_matrix) {
    const vgr_v2::CellMatrix& matrix = *live.current_cell_matrix;
    // The matrix rows are the cell's edge vectors, so their norms are the edge lengths. A row (0,
    // 3, 4) gives 5, which is then converted to the display unit.
    translation_panel->set_cell_lengths(
        lengths_for_display({matrix.row(0).norm(), matrix.row(1).norm(), matrix.row(2).norm()}, unit),
        QString::fromStdString(unit_symbol(unit)));
    view->set_curvature_units(millimetres_per_unit(unit), unit_symbol(unit));
  }
  translation_panel->set_surface_face_count(live.smoothed_display_mesh ? live.smoothed_display_mesh->faces.rows() : 0);

  if (live.current_cell_matrix) {
    const vgr_v2::CellMatrix& matrix = *live.current_cell_matrix;
    // The bounds are in fractions of the cell, while the origins are Cartesian and need the
    // matrix. Without a matrix the view gets the single zero origin.
    const auto [lower, upper] = live.translation_state.fractional_bounds();
    view->set_periodic_preview(live.translation_state.cartesian_origins(matrix),
                               live.translation_state.lattice_cartesian_origins(matrix), matrix, _bound(lower),
                               _bound(upper));
  } else {
    view->set_translation_origins(_single_zero_origin(), _single_zero_origin());
  }

  if (live.source_display_mesh) view->set_surface(ORIGINAL_LAYER, live.source_display_mesh, session.original_visible);
  if (live.smoothed_display_mesh) {
    view->set_surface(SMOOTHED_LAYER, live.smoothed_display_mesh, session.smoothed_visible);
  }
  // Both kinds of geometry share SOLID_LAYER, so only one is set. The NURBS surface goes first; if
  // its flag is on but its mesh is missing, the solid mesh is tried.
  if (_showing_nurbs_surface && nurbs_surface_mesh) {
    view->set_surface(SOLID_LAYER, nurbs_surface_mesh, session.solid_visible);
  } else if (solid_mesh) {
    // An index outside the list means the whole solid. With three components, 0 to 2 show one
    // part, while -1 or 3 shows solid_mesh.
    const bool part = selected_solid_component >= 0 &&
                      selected_solid_component < static_cast<int>(solid_components.size());
    view->set_surface(SOLID_LAYER, part ? solid_components[static_cast<std::size_t>(selected_solid_component)]
                                        : solid_mesh,
                      session.solid_visible);
  }
  if (live.cell_display_mesh) view->set_cell(*live.cell_display_mesh, session.cell_visible);
  view->set_edges_visible(session.edges_visible);
  // Comes after all layers are set, so the stored camera is applied last.
  view->restore_camera_state(session.camera_state);

  cell_panel->set_controls_enabled(live.smoothed_display_mesh != nullptr);
  translation_panel->set_controls_enabled(true);
  _set_actions_for_model(true);

  // The number of pages may differ from when the index was stored: 6 with five pages becomes 4.
  // The inner max keeps the upper limit at 0 when there are no pages, as std::clamp needs limits
  // in order.
  details_tabs->setCurrentIndex(std::clamp(session.details_tab_index, 0, std::max(0, details_tabs->count() - 1)));

  status_label->setText(session.status_text.isEmpty() ? session.title + " ready" : session.status_text);
  details_button->setEnabled(!live.processing_report_text.isEmpty());
  setWindowTitle("Vugra 3D — " + session.title);
}

// Empties the widgets and formula_model but leaves live, the meshes and the source path alone.
// Closing the last file therefore resets the live state separately, before calling this.
void MainWindow::_clear_document_widgets() {
  view->clear();
  view->set_translation_origins(_single_zero_origin(), _single_zero_origin());
  model_tree->clear();
  translation_panel->reset(false);
  translation_panel->set_surface_face_count(0);
  translation_panel->set_controls_enabled(false);
  formula_model.reset();
  cell_panel->set_controls_enabled(false);
  details_button->setEnabled(false);
  _set_actions_for_model(false);
}

void MainWindow::_set_document_tabs_busy(bool busy) {
  document_tabs->setEnabled(!busy);
  // Being idle is not enough: with no file open the close action stays disabled after a job ends.
  close_tab_action->setEnabled(!busy && _active_session_id.has_value());
}

// Moves only the tab bar. The guard makes _document_tab_changed return at once, so capturing and
// restoring are left to the caller.
void MainWindow::_select_document_tab(int session_id) {
  _tab_change_guard = true;
  document_tabs->set_current_session(session_id);
  _tab_change_guard = false;
}

void MainWindow::_document_tab_changed(std::optional<int> session_id) {
  if (_tab_change_guard || !session_id || _is_busy()) return;
  // An unset active id compares unequal to any session id, so the first selection passes, and the
  // capture below then does nothing.
  if (_active_session_id == session_id) return;
  _capture_active_session();
  const auto found = _sessions.find(*session_id);
  if (found == _sessions.end()) return;
  // Changed only after the outgoing file was captured and the target was found. An unknown id
  // leaves the shown file active.
  _active_session_id = *session_id;
  _restore_document_session(found->second);
}

void MainWindow::_close_current_document() {
  if (_active_session_id) _close_document_session(*_active_session_id);
}

void MainWindow::_close_document_session(int session_id) {
  if (_is_busy()) {
    _show_message(QMessageBox::Information, this, "Operation in progress",
                  "Wait for the current operation to finish before closing this file.");
    return;
  }
  // Read before the tab is removed, because the position decides which tab follows.
  const int index = document_tabs->index_for_session(session_id);
  if (index < 0) return;
  const bool active = _active_session_id == session_id;
  if (active) _capture_active_session();

  // The tab that takes the closed one's place in screen order.
  std::optional<int> following;
  if (active) {
    QList<int> remaining = document_tabs->session_ids();
    remaining.removeAll(session_id);
    // After the removal the right-hand neighbour has the same index. Closing index 1 of A, B, C
    // leaves A, C and picks C; closing index 2 gives min(2, 1) = 1 and picks B.
    if (!remaining.isEmpty()) following = remaining[std::min<qsizetype>(index, remaining.size() - 1)];
  }

  // Removing the current tab can make the tab bar select another one by itself. The guard keeps
  // that from starting a switch while this session is half closed.
  _tab_change_guard = true;
  document_tabs->remove_session(session_id);
  _tab_change_guard = false;
  _sessions.erase(session_id);
  // Closing a background tab ends here and leaves the shown document untouched.
  if (!active) return;

  _cancel_thickness_limit_request();
  _active_session_id.reset();
  if (following) {
    _active_session_id = *following;
    _select_document_tab(*following);
    // Relies on each remaining tab id having an entry in _sessions; at() throws if it does not.
    _restore_document_session(_sessions.at(*following));
    close_tab_action->setEnabled(true);
    return;
  }

  // The last file was closed.
  _reset_live_document_state(QString());
  _clear_document_widgets();
  close_tab_action->setEnabled(false);
  setWindowTitle("Vugra 3D — LQX Surface");
  show_file_selector();
}

}  // namespace vgr_app
