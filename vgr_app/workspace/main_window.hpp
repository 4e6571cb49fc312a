#pragma once
// The application's one main window. It assembles the workspace: it builds
// the widgets, actions, menus and status bar, holds the workspace model once
// and wires the controllers that do the work (loading, sessions, work
// modes). Its own concerns are the frame: the two faces (file selection and
// workspace), persisted settings, the recent list, the details dock width,
// the detachable 3D view and closing.
#include <QByteArray>
#include <QMainWindow>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "vgr_app/chrome/title_bar.hpp"
#include "vgr_app/view/visualization_palette.hpp"
#include "vgr_app/workspace/workspace_frame.hpp"
#include "vgr_app/workspace/workspace_model.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"

class QScrollArea;

namespace vgr_app {

class DetachedViewerWindow;
class ExportController;
class FormulaController;
class LoadingController;
class ModelTreeController;
class SessionController;
class NurbsModeController;
class SolidController;
class ThicknessLimitController;
class SystemResizeHandles;
class WorkModeController;

// Start folder of the Open dialog when none is remembered: the sample files,
// used only when that folder exists.
QString default_source_directory();
inline constexpr int DETAILS_DOCK_WIDTH = 330;
inline constexpr int DETAILS_DOCK_MINIMUM_WIDTH = 280;
inline constexpr int QT_WIDGET_SIZE_MAX = 16777215;
inline constexpr int WORKSPACE_GAP = 5;
// Narrowing the window to this width or less compacts the details dock;
// widening it to the restore width or more gives the dock its width back.
inline constexpr int DETAILS_COMPACT_WINDOW_WIDTH = 950;
inline constexpr int DETAILS_RESTORE_WINDOW_WIDTH = 1100;
inline constexpr int RECENT_FILES_LIMIT = 10;
// How long closing waits for a job that was asked to stop.
inline constexpr int JOB_STOP_WAIT_MS = 5000;
inline constexpr int THICKNESS_LIMIT_STOP_WAIT_MS = 10000;

class MainWindow : public QMainWindow, public FramelessWindowHost, private WorkspaceFrame {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The start-up file selection window (the main window hidden).
  void show_file_selector() override;
  // The Open command and opening a path (home page, recent files, dropped
  // files, command line).
  void open_file();
  void open_path(const QString& path);
  void toggle_maximized() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool nativeEvent(const QByteArray& event_type, void* message, qintptr* result) override;

 private:
  // The tests' access point to the assembled parts.
  friend class MainWindowTestAccess;

  // WorkspaceFrame.
  QWidget* frame_widget() override { return this; }
  QWidget* dialog_owner() override;
  QSettings& frame_settings() override { return settings_; }
  void show_workspace() override { _show_workspace(); }
  void remember_recent_file(const QString& path) override { _remember_recent_file(path); }
  void set_actions_for_model(bool enabled) override { _set_actions_for_model(enabled); }

  // The solid job, the safe-thickness requests and what geometry changes
  // discard.
  void _wire_solid_controllers();
  void _create_actions();
  void _create_widgets();
  void _create_workspace();
  void _create_docks();
  void _create_menus();
  void _create_status_bar();
  void _restore_window_state();
  void _prepare_file_selector();
  void _file_selection_closed();
  void _show_workspace();
  void _details_dock_floating_changed(bool floating);
  QScrollArea* _scrollable_details_page(QWidget* page);

  // Recent files: the stored entries that still name a file, in order; and
  // putting a path first (absolute, links resolved, no duplicates, at most 10).
  QStringList _recent_files() const;
  void _remember_recent_file(const QString& path);

  // Enables the actions that need a model; see the table in the .cpp.
  void _set_actions_for_model(bool enabled);

  // The details dock width rules.
  void _restore_details_docked_width();
  void _unlock_details_dock_width();
  void _reset_panel_layout();

  // Moving the 3D view into its own window and back.
  void _detach_viewer();
  void _attach_viewer();
  bool _is_viewer_detached() const { return detached_viewer_window_ != nullptr; }

  void _show_visualization_settings();

  // Asks every running job to stop and waits for each at most `wait_ms`;
  // a job still running afterwards is left to end on its own.
  void _stop_jobs(int wait_ms);

  QSettings settings_;
  VisualizationPalette palette_;
  WorkspaceModel model_;
  WorkspaceWidgets ui_;
  SystemResizeHandles* resize_handles_ = nullptr;

  // Controllers, parented to the window.
  WorkModeController* work_modes_ = nullptr;
  SessionController* sessions_ = nullptr;
  LoadingController* loading_ = nullptr;
  FormulaController* formula_ = nullptr;
  ExportController* exports_ = nullptr;
  ModelTreeController* model_tree_ = nullptr;
  SolidController* solids_ = nullptr;
  NurbsModeController* nurbs_ = nullptr;
  ThicknessLimitController* thickness_limit_ = nullptr;

  DetachedViewerWindow* detached_viewer_window_ = nullptr;
  bool workspace_has_been_shown_ = false;
  std::optional<QByteArray> workspace_geometry_;
  std::optional<QByteArray> file_selector_geometry_;
  bool details_compacted_by_window_ = false;
};

}  // namespace vgr_app
