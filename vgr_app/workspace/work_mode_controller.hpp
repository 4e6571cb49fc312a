#pragma once
// The work modes "mesh" and "nurbs": the mode tab, the mode-dependent
// controls and the switch between the modes' stored results. The solid and
// NURBS jobs plug in here; until they exist a switch only changes the mode
// and the controls that follow it.
#include <QObject>
#include <string>

namespace vgr_app {

struct WorkspaceModel;
struct WorkspaceWidgets;

class WorkModeController : public QObject {
  Q_OBJECT

 public:
  WorkModeController(WorkspaceModel& model, WorkspaceWidgets& widgets, QObject* parent = nullptr);

  // Selects the mode's tab as the window's own change (no switch follows)
  // and shows the Formula page only in Mesh mode.
  void show_mode(const std::string& mode);
  // The NURBS action bar is shown only in NURBS mode; its button names a
  // stored NURBS base and stays disabled until NURBS generation is wired.
  void update_controls();

  // The work-mode tab: refused while busy (the tab returns to the current
  // mode), otherwise the mode becomes current.
  void _work_mode_changed(int index);

 signals:
  // The live state changed and the active tab should capture it.
  void mode_changed();

 private:
  WorkspaceModel& model_;
  WorkspaceWidgets& ui_;
  bool guard_ = false;
};

}  // namespace vgr_app
