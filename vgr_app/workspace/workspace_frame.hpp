#pragma once
// What the workspace controllers need of the window that assembles them:
// the two faces, the recent list, the model actions and the owner of
// dialogs. The main window implements it.
#include <QString>

class QSettings;
class QWidget;

namespace vgr_app {

class WorkspaceFrame {
 public:
  virtual ~WorkspaceFrame() = default;

  virtual QWidget* frame_widget() = 0;
  // The file selection window while it is shown, else the main window.
  virtual QWidget* dialog_owner() = 0;
  virtual QSettings& frame_settings() = 0;
  virtual void show_workspace() = 0;
  virtual void show_file_selector() = 0;
  virtual void remember_recent_file(const QString& path) = 0;
  // Enables the actions that need a model (Fit, Screenshot, the layer
  // toggles, Detach...) as far as the live state allows.
  virtual void set_actions_for_model(bool enabled) = 0;
};

}  // namespace vgr_app
