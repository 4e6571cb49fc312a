/*
 * Switches the workspace between the mesh and NURBS work modes and keeps the tab, thickness panel,
 * solid action and view layers in step with the model. A tab change by the user stores the panel
 * into the mode being left, makes the other mode current, loads its settings, shows its result and
 * then emits a signal. Tab changes made by the code itself run under a guard flag, so they start
 * no switch. The results are held in the model's per-mode states; the controller itself keeps only
 * the flag.
 */
#include "vgr_app/workspace/work_mode_controller.hpp"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/documents/nurbs_jobs.hpp"
#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/nurbs_mode_controller.hpp"
#include "vgr_app/workspace/solid_controller.hpp"
#include "vgr_app/workspace/workspace_frame.hpp"
#include "vgr_app/workspace/workspace_model.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"

namespace vgr_app {

// Any string other than the NURBS key, even an unknown one, gets the mesh method.
std::string default_solid_method(const std::string& mode) {
  return std::string(mode == NURBS_WORK_MODE ? NURBS_SURFACE_SOLID : MESH_SOLIDIFICATION);
}

WorkModeController::WorkModeController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                                       QObject* parent)
    : QObject(parent), model_(model), ui_(widgets), frame_(frame) {
  connect(ui_.work_mode_tabs, &QTabBar::currentChanged, this, &WorkModeController::_work_mode_changed);
}

// Leaves `model_.work_mode` untouched, while `update_controls()` reads it, so the caller must have
// set the model to the same mode beforehand.
void WorkModeController::show_mode(const std::string& mode) {
  // `setCurrentIndex` emits `currentChanged` before it returns; without the guard the handler
  // would run a full switch and store the panel into a mode state.
  guard_ = true;
  ui_.work_mode_tabs->setCurrentIndex(mode == NURBS_WORK_MODE ? 1 : 0);
  guard_ = false;
  ui_.thickness_panel->set_work_mode(QString::fromStdString(mode));
  ui_.details_tabs->setTabVisible(FORMULA_TAB_INDEX, mode != NURBS_WORK_MODE);
  update_controls();
}

void WorkModeController::update_controls() {
  const bool nurbs = model_.work_mode == NURBS_WORK_MODE;
  ui_.nurbs_action_bar->setVisible(nurbs);
  ui_.nurbs_surface_button->setVisible(nurbs);
  // The base is looked up in the NURBS state whichever mode is current.
  const WorkModeState& nurbs_state = model_.mode_states[NURBS_WORK_MODE];
  const bool has_base = nurbs_state.nurbs_canonical_surface_cad_model != nullptr;
  ui_.nurbs_surface_button->setText(has_base ? "Rebuild NURBS surface" : "Generate NURBS surface");
  ui_.nurbs_surface_button->setEnabled(nurbs && model_.live.smoothed_display_mesh != nullptr && !model_.jobs.is_busy());
  const WorkModeState& mode = model_.current_mode();
  QString solid_text = "Generated solid";
  if (nurbs) {
    // A NURBS base without a solid already names the action after the surface, even while
    // `showing_nurbs_surface` is false.
    solid_text = mode.showing_nurbs_surface || (has_base && !mode.solid_mesh) ? "NURBS surface" : "NURBS solid";
  }
  ui_.solid_action->setText(solid_text);
}

void WorkModeController::_store_current_work_mode_state() {
  // `current_mode()` indexes a map and would insert a new state for an unknown key.
  if (model_.work_mode != MESH_WORK_MODE && model_.work_mode != NURBS_WORK_MODE) return;
  WorkModeState& mode = model_.current_mode();
  if (model_.live.surface != nullptr) {
    mode.thickness_state = std::make_shared<const ThicknessState>(ui_.thickness_panel->state());
    mode.thickness_result = ui_.thickness_panel->result_info();
  } else {
    mode.thickness_state.reset();
    mode.thickness_result = nullptr;
  }
}

void WorkModeController::_load_work_mode_state(const std::string& mode_key) {
  const WorkModeState& mode = model_.mode_states[mode_key];
  const bool loaded = model_.live.surface != nullptr;
  std::optional<ThicknessState> settings;
  if (mode.thickness_state) {
    settings = *mode.thickness_state;
  } else if (loaded) {
    // A mode without stored settings inherits what the panel holds now, which during a switch are
    // the settings of the mode just left. They must be read before `restore_state` replaces them;
    // method and inversion do not carry over.
    settings = ui_.thickness_panel->state();
    settings->method = default_solid_method(mode_key);
    settings->inversion = false;
  }
  ui_.thickness_panel->set_work_mode(QString::fromStdString(mode_key));
  const std::string unit = loaded ? ui_.cell_panel->display_unit().toStdString() : std::string("mm");
  ui_.thickness_panel->restore_state(settings, mode.thickness_result, model_.live.smoothed_display_mesh != nullptr,
                                     unit);
  ui_.thickness_panel->set_selected_component(mode.selected_solid_component, false);
  ui_.thickness_panel->set_nurbs_surface_result(
      mode.nurbs_surface_cad_model ? nurbs_surface_info(*mode.nurbs_surface_cad_model) : vgr_v2::Record());
}

// Index 1 is NURBS and every other index is mesh. If a job is running in mesh mode and tab 1 is
// clicked, the tab goes back to 0 under the guard and the model stays unchanged.
void WorkModeController::_work_mode_changed(int index) {
  if (guard_) return;
  const std::string requested = index == 1 ? NURBS_WORK_MODE : MESH_WORK_MODE;
  if (requested == model_.work_mode) return;
  if (model_.jobs.is_busy()) {
    guard_ = true;
    ui_.work_mode_tabs->setCurrentIndex(model_.work_mode == NURBS_WORK_MODE ? 1 : 0);
    guard_ = false;
    return;
  }
  // Must come before the new key is assigned, because the panel is stored through
  // `current_mode()`; afterwards the old settings would land in the new mode.
  _store_current_work_mode_state();
  model_.work_mode = requested;
  _load_work_mode_state(requested);
  update_controls();
  ui_.details_tabs->setTabVisible(FORMULA_TAB_INDEX, requested != NURBS_WORK_MODE);
  _show_mode_result();
  emit mode_changed();
}

void WorkModeController::_show_mode_result() {
  ui_.view->remove_surface(SOLID_LAYER);
  ui_.view->clear_cad_patch_boundaries(false);
  WorkModeState& mode = model_.current_mode();
  const bool nurbs = model_.work_mode == NURBS_WORK_MODE;
  const bool smoothed = model_.live.smoothed_display_mesh != nullptr;
  QString status;
  // With both a surface and a solid present, `showing_nurbs_surface` decides; without a solid the
  // surface wins even if the flag is false. Each branch then rewrites the flag to match what is
  // drawn.
  if (nurbs && mode.nurbs_surface_mesh && (mode.showing_nurbs_surface || !mode.solid_mesh)) {
    show_nurbs_surface_in_view(ui_, mode);
    mode.showing_nurbs_surface = true;
    set_action_checked(ui_.smoothed_action, false);
    set_action_checked(ui_.solid_action, true);
    ui_.view->set_visible(ORIGINAL_LAYER, false);
    ui_.view->set_visible(SMOOTHED_LAYER, false);
    status = "NURBS mode — showing NURBS Surface";
  } else if (mode.solid_mesh) {
    show_solid_in_view(ui_, mode, mode.selected_solid_component);
    mode.showing_nurbs_surface = false;
    set_action_checked(ui_.smoothed_action, false);
    set_action_checked(ui_.solid_action, true);
    ui_.view->set_visible(ORIGINAL_LAYER, false);
    ui_.view->set_visible(SMOOTHED_LAYER, false);
    QString key = QString::fromStdString(model_.work_mode);
    // Turns "mesh" into "Mesh" for the status text.
    if (!key.isEmpty()) key[0] = key[0].toUpper();
    status = key + " mode — showing generated solid";
  } else {
    mode.showing_nurbs_surface = false;
    set_action_checked(ui_.solid_action, false);
    set_action_checked(ui_.smoothed_action, smoothed);
    ui_.view->set_visible(ORIGINAL_LAYER, false);
    if (smoothed) ui_.view->set_visible(SMOOTHED_LAYER, true);
    status = nurbs ? "NURBS mode — generate a NURBS Surface to begin" : "Mesh mode — showing smoothed mesh";
  }
  set_action_checked(ui_.original_action, false);
  frame_.set_actions_for_model(model_.live.surface != nullptr);
  // Runs after the branches because the solid action's text depends on the flag they set.
  update_controls();
  ui_.status_label->setText(status);
}

}  // namespace vgr_app
