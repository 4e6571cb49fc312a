#include "vgr_app/workspace/work_mode_controller.hpp"

#include <QFrame>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "vgr_app/workspace/workspace_model.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"

namespace vgr_app {

WorkModeController::WorkModeController(WorkspaceModel& model, WorkspaceWidgets& widgets, QObject* parent)
    : QObject(parent), model_(model), ui_(widgets) {
  connect(ui_.work_mode_tabs, &QTabBar::currentChanged, this, &WorkModeController::_work_mode_changed);
}

void WorkModeController::show_mode(const std::string& mode) {
  guard_ = true;
  ui_.work_mode_tabs->setCurrentIndex(mode == NURBS_WORK_MODE ? 1 : 0);
  guard_ = false;
  ui_.details_tabs->setTabVisible(FORMULA_TAB_INDEX, mode != NURBS_WORK_MODE);
  update_controls();
}

void WorkModeController::update_controls() {
  const bool nurbs = model_.work_mode == NURBS_WORK_MODE;
  ui_.nurbs_action_bar->setVisible(nurbs);
  ui_.nurbs_surface_button->setVisible(nurbs);
  const bool has_base = model_.mode_states[NURBS_WORK_MODE].nurbs_canonical_surface_cad_model != nullptr;
  ui_.nurbs_surface_button->setText(has_base ? "Rebuild NURBS surface" : "Generate NURBS surface");
  ui_.nurbs_surface_button->setEnabled(false);
}

void WorkModeController::_work_mode_changed(int index) {
  if (guard_) return;
  const std::string requested = index == 1 ? NURBS_WORK_MODE : MESH_WORK_MODE;
  if (requested == model_.work_mode) return;
  if (model_.jobs.is_busy()) {
    show_mode(model_.work_mode);
    return;
  }
  model_.work_mode = requested;
  show_mode(requested);
  emit mode_changed();
}

}  // namespace vgr_app
