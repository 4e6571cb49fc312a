#pragma once
// The application's one main window and orchestrator: the workspace widgets,
// actions and menus, status bar, persisted settings, the two faces (file
// selection and workspace), the detachable 3D view and the background jobs.
// The frame lives in main_window.cpp; the other concerns in the
// main_window_*.cpp files beside it.
#include <QByteArray>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vgr_app/cell/translation.hpp"
#include "vgr_app/chrome/title_bar.hpp"
#include "vgr_app/documents/workers.hpp"
#include "vgr_app/workspace/document_session.hpp"
#include "vgr_app/workspace/live_document_state.hpp"
#include "vgr_app/workspace/work_mode_state.hpp"
#include "vgr_app/view/visualization_palette.hpp"
#include "vgr_app/workspace/job_slot.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

class QAction;
class QDockWidget;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QTreeWidget;
class QVBoxLayout;

namespace vgr_v2 {
class TPS;
}

namespace vgr_app {

class CellParametersPanel;
class DocumentTabStrip;
class DetachedViewerPlaceholder;
class DetachedViewerWindow;
class FileSelectionWindow;
class HomePage;
class RoundedViewerPanel;
class SurfaceView;
class SystemResizeHandles;
class TranslationPanel;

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

class MainWindow : public QMainWindow, public FramelessWindowHost {
  Q_OBJECT

public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The two faces: the start-up file selection window, or the workspace.
  void show_file_selector();
  void _show_workspace();
  void toggle_maximized() override;

  // The Open command and opening a path (home page, recent files, dropped
  // files, command line).
  void open_file();
  void open_path(const QString& path);

  // Recent files: the stored entries that still name a file, in order; and
  // putting a path first (absolute, links resolved, no duplicates, at most 10).
  QStringList _recent_files() const;
  void _remember_recent_file(const QString& path);

  // Enables the actions that need a model; see the table in the .cpp.
  void _set_actions_for_model(bool enabled);
  // Sets a check state without emitting, so the view does not follow.
  static void _set_action_checked(QAction* action, bool checked);

  // True while a reading, export, solid or formula job exists and runs.
  bool _is_busy() const;

  // The details dock width rules.
  void _restore_details_docked_width();
  void _unlock_details_dock_width();
  void _reset_panel_layout();

  // Moving the 3D view into its own window and back.
  void _detach_viewer();
  void _attach_viewer();
  bool is_viewer_detached() const { return _detached_viewer_window != nullptr; }

  void _show_visualization_settings();

  // Reading a file and the edits of its geometry (main_window_loading.cpp).
  void _reset_live_document_state(const QString& path);
  void _reset_document_widgets_for_loading();
  void _start_pipeline_job(std::unique_ptr<SurfacePipelineWorker> worker);
  void _surface_parsed(const SurfaceDocumentPtr& document, const MeshPtr& source_mesh, double parse_seconds,
                       double centering_seconds, int structure_count);
  void _smoothing_progress(int value);
  void _surface_smoothed(const SurfacePtr& surface, double elapsed_seconds);
  void _pipeline_failed(const QString& message, const QString& details);
  void _pipeline_completed();
  void _select_structure(int index);
  void _apply_translation(const TranslationState& state);
  void _apply_cell_geometry(const CellGeometryState& state);
  void _display_units_changed(const QString& unit_key);
  // The cell panel's display unit, its symbol and millimetres per unit.
  std::string _display_unit() const;

  // File tabs and their sessions (main_window_sessions.cpp).
  DocumentSession* _active_session();
  void _capture_active_session();
  void _restore_document_session(DocumentSession& session);
  void _clear_document_widgets();
  void _set_document_tabs_busy(bool busy);
  void _document_tab_changed(std::optional<int> session_id);
  void _close_current_document();
  void _close_document_session(int session_id);
  // Selects a tab with the tab-change guard set.
  void _select_document_tab(int session_id);
  // Makes a stale safe-thickness answer recognisable and stops a running job.
  void _cancel_thickness_limit_request();
  // A modal message box; `details` become its detailed text.
  void _show_message(QMessageBox::Icon icon, QWidget* owner, const QString& title, const QString& text,
                     const QString& details = {});

  // Persisted settings and the view's palette.
  QSettings settings;
  VisualizationPalette palette;

  // The live document state of the file shown in the workspace.
  // Meshes and models are shared with the file's session and the view.
  std::optional<QString> source_path;
  LiveDocumentState live;
  std::string work_mode = MESH_WORK_MODE;
  std::map<std::string, WorkModeState> _mode_states{{MESH_WORK_MODE, {}}, {NURBS_WORK_MODE, {}}};
  MeshPtr solid_mesh;
  std::vector<MeshPtr> solid_components;
  int selected_solid_component = -1;
  vgr_v2::Record solid_info;  // null without a solid
  std::shared_ptr<const NurbsCadModel> solid_cad_model;
  MeshPtr nurbs_surface_mesh;
  std::shared_ptr<const NurbsSurfaceCadModel> nurbs_surface_cad_model;
  std::shared_ptr<const NurbsSurfaceCadModel> nurbs_canonical_surface_cad_model;
  std::optional<vgr_v2::CellMatrix> nurbs_canonical_cell_matrix;
  bool _showing_nurbs_surface = false;
  std::shared_ptr<const FourierFormulaModel> formula_model;

  // Background jobs, one slot per kind; the first four make the window busy.
  JobSlot _pipeline_job;        // reading and structure smoothing
  JobSlot _export_job;          // STL and STEP export
  JobSlot _thickness_job;       // solid, NURBS surface and NURBS transform
  JobSlot _formula_job;         // formula fitting
  JobSlot _thickness_limit_job;  // safe thickness, never busy
  int _thickness_limit_request_id = 0;
  bool _thickness_limit_pending = false;
  int _nurbs_transform_request_id = 0;

  std::map<int, DocumentSession> _sessions;
  std::optional<int> _active_session_id;
  int _next_session_id = 1;
  bool _tab_change_guard = false;
  bool _work_mode_guard = false;
  std::optional<int> _pipeline_failed_session_id;
  // The latest smoothing progress not shown yet (see _smoothing_progress).
  std::optional<int> _pending_smoothing_progress;

  DetachedViewerWindow* _detached_viewer_window = nullptr;
  bool _workspace_has_been_shown = false;
  std::optional<QByteArray> _workspace_geometry;
  std::optional<QByteArray> _file_selector_geometry;
  bool _details_compacted_by_window = false;

  // Faces and chrome.
  HomePage* home_page = nullptr;
  FileSelectionWindow* file_selection_window = nullptr;
  SystemResizeHandles* resize_handles = nullptr;

  // The workspace.
  SurfaceView* view = nullptr;
  RoundedViewerPanel* viewport_panel = nullptr;
  DetachedViewerPlaceholder* viewer_placeholder = nullptr;
  DocumentTabStrip* document_tabs = nullptr;
  QStackedWidget* central_stack = nullptr;
  QWidget* workspace_host = nullptr;
  QMainWindow* workspace_window = nullptr;
  QVBoxLayout* workspace_layout = nullptr;
  QDockWidget* model_dock = nullptr;
  QTreeWidget* model_tree = nullptr;
  QDockWidget* details_dock = nullptr;
  QTabBar* work_mode_tabs = nullptr;
  QFrame* nurbs_action_bar = nullptr;
  QPushButton* nurbs_surface_button = nullptr;
  QTabWidget* details_tabs = nullptr;
  QWidget* info_page = nullptr;
  CellParametersPanel* cell_panel = nullptr;
  TranslationPanel* translation_panel = nullptr;
  QWidget* thickness_page = nullptr;
  QWidget* formula_page = nullptr;

  // Status bar.
  QLabel* status_label = nullptr;
  QWidget* status_actions = nullptr;
  QProgressBar* progress_bar = nullptr;
  QPushButton* details_button = nullptr;

  // Actions and menus.
  QAction* open_action = nullptr;
  QAction* close_tab_action = nullptr;
  QAction* export_stl_action = nullptr;
  QAction* exit_action = nullptr;
  QAction* screenshot_action = nullptr;
  QAction* detach_viewer_action = nullptr;
  QAction* reset_layout_action = nullptr;
  QAction* original_action = nullptr;
  QAction* smoothed_action = nullptr;
  QAction* solid_action = nullptr;
  QAction* cell_action = nullptr;
  QAction* edges_action = nullptr;
  QAction* fit_action = nullptr;
  QAction* colors_action = nullptr;
  QMenu* file_menu = nullptr;
  QMenu* view_menu = nullptr;
  QMenu* visualization_menu = nullptr;

protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool nativeEvent(const QByteArray& event_type, void* message, qintptr* result) override;

private:
  void _create_actions();
  void _create_widgets();
  void _create_workspace();
  void _create_docks();
  void _create_menus();
  void _create_status_bar();
  void _restore_window_state();
  void _prepare_file_selector();
  void _file_selection_closed();
  void _details_dock_floating_changed(bool floating);
  QScrollArea* _scrollable_details_page(QWidget* page);
};

}  // namespace vgr_app
