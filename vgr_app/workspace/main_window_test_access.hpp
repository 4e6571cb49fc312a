/*
 * Wraps a MainWindow and passes its internals straight through. Parts are handed out by reference
 * or pointer, not copied, so a change made through them changes the live window. The frame
 * operations are plain forwards that add no checks or guards, so a caller has to meet the same
 * conditions as the window's own code.
 */
#pragma once
// The one access point of tests and probe programs to what a main window
// assembles: its model, widgets and controllers, and the frame operations
// that have no public use. Application code never includes this.
#include "vgr_app/workspace/export_controller.hpp"
#include "vgr_app/workspace/formula_controller.hpp"
#include "vgr_app/workspace/loading_controller.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/model_tree_controller.hpp"
#include "vgr_app/workspace/nurbs_mode_controller.hpp"
#include "vgr_app/workspace/session_controller.hpp"
#include "vgr_app/workspace/solid_controller.hpp"
#include "vgr_app/workspace/thickness_limit_controller.hpp"
#include "vgr_app/workspace/work_mode_controller.hpp"

namespace vgr_app {

class MainWindowTestAccess {
 public:
  explicit MainWindowTestAccess(MainWindow& window) : window_(window) {}

  WorkspaceModel& model() { return window_.model_; }
  WorkspaceWidgets& ui() { return window_.ui_; }
  WindowTitleBar* title_bar() { return window_.title_bar; }
  QSettings& settings() { return window_.settings_; }
  // The controllers are held through pointers and dereferenced unchecked here, so the window must
  // have created them before any of these accessors is used.
  LoadingController& loading() { return *window_.loading_; }
  SessionController& sessions() { return *window_.sessions_; }
  WorkModeController& work_modes() { return *window_.work_modes_; }
  FormulaController& formula() { return *window_.formula_; }
  ExportController& exports() { return *window_.exports_; }
  ModelTreeController& model_tree() { return *window_.model_tree_; }
  SolidController& solids() { return *window_.solids_; }
  NurbsModeController& nurbs() { return *window_.nurbs_; }
  ThicknessLimitController& thickness_limit() { return *window_.thickness_limit_; }
  // Returned as a pointer, so a null value reaches the caller instead of being dereferenced.
  DetachedViewerWindow* detached_viewer_window() { return window_.detached_viewer_window_; }

  QStringList recent_files() const { return window_._recent_files(); }
  void remember_recent_file(const QString& path) { window_._remember_recent_file(path); }
  void set_actions_for_model(bool enabled) { window_._set_actions_for_model(enabled); }
  void show_workspace() { window_._show_workspace(); }
  void detach_viewer() { window_._detach_viewer(); }
  bool is_viewer_detached() const { return window_._is_viewer_detached(); }

 private:
  // A plain reference that does not extend the window's life; the window must outlive this object.
  MainWindow& window_;
};

}  // namespace vgr_app
