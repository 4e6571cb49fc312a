#pragma once
// The widgets and actions of the workspace that the controllers drive. The
// main window creates them and owns them through Qt's parent tree; this is
// only the set of pointers handed to each controller.
class QAction;
class QDockWidget;
class QFrame;
class QLabel;
class QMainWindow;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

namespace vgr_app {

class CellParametersPanel;
class DetachedViewerPlaceholder;
class DocumentTabStrip;
class FormulaPanel;
class FileSelectionWindow;
class InformationPage;
class HomePage;
class RoundedViewerPanel;
class SurfaceView;
class ThicknessPanel;
class TranslationPanel;

// Index of the Formula page among the details tabs.
inline constexpr int FORMULA_TAB_INDEX = 4;

// Sets a check state without emitting, so the view does not follow.
void set_action_checked(QAction* action, bool checked);

struct WorkspaceWidgets {
  // Faces.
  HomePage* home_page = nullptr;
  FileSelectionWindow* file_selection_window = nullptr;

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
  InformationPage* info_page = nullptr;
  CellParametersPanel* cell_panel = nullptr;
  TranslationPanel* translation_panel = nullptr;
  QWidget* thickness_page = nullptr;
  ThicknessPanel* thickness_panel = nullptr;  // the Solid page
  QWidget* formula_page = nullptr;
  FormulaPanel* formula_panel = nullptr;  // the Formula page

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
  QAction* minimal_surface_action = nullptr;
  QAction* solid_action = nullptr;
  QAction* cell_action = nullptr;
  QAction* edges_action = nullptr;
  QAction* fit_action = nullptr;
  QAction* colors_action = nullptr;
  QMenu* file_menu = nullptr;
  QMenu* view_menu = nullptr;
  QMenu* visualization_menu = nullptr;
};

}  // namespace vgr_app
