#pragma once
// The work modes "mesh" and "nurbs": the mode tab, the mode-dependent
// controls and the switch between the modes' results. Each mode keeps its own
// solid and thickness settings in WorkspaceModel::mode_states, so a switch
// stores the thickness panel into the mode left, loads the other one and
// shows what that mode has.
#include <QObject>
#include <string>

namespace vgr_app {

struct WorkspaceModel;
struct WorkspaceWidgets;
class WorkspaceFrame;

class WorkModeController : public QObject {
  Q_OBJECT

 public:
  WorkModeController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                     QObject* parent = nullptr);

  // Selects the mode's tab as the window's own change (no switch follows),
  // puts the thickness panel in that mode and shows the Formula page only in
  // Mesh mode.
  void show_mode(const std::string& mode);
  // The NURBS action bar is shown only in NURBS mode; its button names a
  // stored NURBS base and works with a smoothed mesh while nothing runs.
  void update_controls();

  // The thickness panel's settings and result into the current mode's state
  // (nothing of the panel without a loaded surface).
  void _store_current_work_mode_state();
  // The mode's settings and result into the thickness panel.
  void _load_work_mode_state(const std::string& mode);

  // The work-mode tab: refused while busy (the tab returns to the current
  // mode), otherwise the mode becomes current and the view shows its result.
  void _work_mode_changed(int index);
  // The view shows the current mode's result: its NURBS Surface when that
  // is being shown or there is no solid, else its solid (or the selected
  // part), else the smoothed surface; with the matching status text.
  void _show_mode_result();

 signals:
  // The live state changed and the active tab should capture it.
  void mode_changed();

 private:
  WorkspaceModel& model_;
  WorkspaceWidgets& ui_;
  WorkspaceFrame& frame_;
  bool guard_ = false;
};

// The default solid method of a work mode.
std::string default_solid_method(const std::string& mode);

}  // namespace vgr_app
