// The main window frame: construction, widget tree, actions and menus,
// status bar, settings, faces, the details dock width, the detachable view
// and closing; and the wiring of the workspace controllers.
#include "vgr_app/workspace/main_window.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "vgr_app/app_info.hpp"
#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/chrome/file_selection_window.hpp"
#include "vgr_app/chrome/home_page.hpp"
#include "vgr_app/chrome/icons.hpp"
#include "vgr_app/chrome/native_window.hpp"
#include "vgr_app/chrome/system_resize_handles.hpp"
#include "vgr_app/chrome/theme.hpp"
#include "vgr_app/chrome/viewer_shell.hpp"
#include "vgr_app/formula/formula_panel.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/view/visualization_settings_dialog.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/data_directory.hpp"
#include "vgr_app/workspace/document_tabs.hpp"
#include "vgr_app/workspace/export_controller.hpp"
#include "vgr_app/workspace/file_paths.hpp"
#include "vgr_app/workspace/formula_controller.hpp"
#include "vgr_app/workspace/information_page.hpp"
#include "vgr_app/workspace/loading_controller.hpp"
#include "vgr_app/workspace/model_tree_controller.hpp"
#include "vgr_app/workspace/model_tree_widget.hpp"
#include "vgr_app/workspace/nurbs_mode_controller.hpp"
#include "vgr_app/workspace/message_boxes.hpp"
#include "vgr_app/workspace/session_controller.hpp"
#include "vgr_app/workspace/solid_controller.hpp"
#include "vgr_app/workspace/thickness_limit_controller.hpp"
#include "vgr_app/workspace/work_mode_controller.hpp"

namespace vgr_app {

QString default_source_directory() { return QString::fromStdString(data_path("samples").string()); }

namespace {

const char* const NO_FILE_TITLE = "Vugra 3D — LQX Surface";
// The gaps between the docks and the view are the workspace background.
const char* const WORKSPACE_WINDOW_STYLE =
    "QMainWindow#WorkspaceWindow::separator { background: transparent; width: 5px; height: 5px; }";

// The owner becomes the action's parent and deletes it. An empty icon name, the default, skips the
// icon lookup and leaves the action with text alone.
QAction* make_action(QObject* owner, const QString& text, const QString& icon = {}) {
  auto* action = new QAction(text, owner);
  if (!icon.isEmpty()) action->setIcon(ui_icon(icon));
  return action;
}

}  // namespace

// The build order follows the dependencies: actions before the widgets that connect to them, the
// title bar before the menus that go into its menu bar, all widgets before the controllers, which
// receive ui_ by reference, and the saved state last, when the docks it describes exist.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), settings_(ORGANIZATION_NAME, APPLICATION_NAME) {
  apply_application_theme(qApp);

  apply_frameless_window_flags(this);
  setWindowTitle(NO_FILE_TITLE);
  setMinimumSize(900, 600);
  resize(1380, 860);

  // Loaded before _create_widgets, which builds the surface view from this palette.
  palette_ = VisualizationPalette::load(settings_);

  _create_actions();
  _create_widgets();
  title_bar = new WindowTitleBar(this);
  setMenuWidget(title_bar);
  resize_handles_ = new SystemResizeHandles(this);
  _create_menus();
  _create_status_bar();

  // The controllers that do the workspace's work; the window only wires them.
  work_modes_ = new WorkModeController(model_, ui_, *this, this);
  // Each controller takes the ones it works with by reference, so this order is fixed: work modes,
  // sessions, loading, and then those that need sessions or loading. All of them are children of
  // the window.
  sessions_ = new SessionController(model_, ui_, *this, *work_modes_, this);
  loading_ = new LoadingController(model_, ui_, *this, *sessions_, *work_modes_, this);
  // Connected after the action got its initial unchecked state, so building the window asks for no
  // smoothing. From here on each toggle goes to the loading controller.
  connect(ui_.minimal_surface_action, &QAction::toggled, loading_, [this] { loading_->minimal_surface_changed(); });
  formula_ = new FormulaController(model_, ui_, *this, *sessions_, this);
  // The end of a formula job gives the document controls back first and then captures the active
  // session. The export and solid jobs below end the same way.
  connect(formula_, &FormulaController::job_ended, this, [this] {
    loading_->_enable_document_controls();
    sessions_->_capture_active_session();
  });
  exports_ = new ExportController(model_, ui_, *this, *sessions_, this);
  connect(exports_, &ExportController::job_ended, this, [this] {
    loading_->_enable_document_controls();
    sessions_->_capture_active_session();
  });
  model_tree_ = new ModelTreeController(model_, ui_, *this, *sessions_, *loading_, this);
  _wire_solid_controllers();

  // No file is open yet, so the actions that need a model start disabled.
  _set_actions_for_model(false);
  _restore_window_state();
  _prepare_file_selector();
  resize_handles_->refresh();
}

// Slots connected to one signal run in the order of their connection when they are called
// directly, so the order of the connect calls in this method is part of its behaviour. Each
// geometry signal must reach the code that discards old results before the code that computes new
// ones.
void MainWindow::_wire_solid_controllers() {
  solids_ = new SolidController(model_, ui_, *this, *sessions_, *work_modes_, this);
  thickness_limit_ = new ThicknessLimitController(model_, ui_, *this, *sessions_, *work_modes_, this);
  connect(solids_, &SolidController::job_ended, this, [this] {
    loading_->_enable_document_controls();
    work_modes_->update_controls();
    sessions_->_capture_active_session();
  });
  connect(model_tree_, &ModelTreeController::remove_generated_geometry_requested, solids_,
          &SolidController::_remove_solid);
  connect(ui_.thickness_panel, &ThicknessPanel::export_surface_requested, exports_,
          &ExportController::_export_nurbs_surface);
  connect(ui_.thickness_panel, &ThicknessPanel::export_component_requested, exports_,
          &ExportController::_export_solid_component);
  // What each change of the geometry discards (the safe thickness belongs to
  // the cell: a new one is asked for after smoothing and cell changes).
  connect(loading_, &LoadingController::structure_changed, solids_,
          [this] { solids_->_invalidate_all_mode_results(false); });
  connect(loading_, &LoadingController::translation_changed, solids_,
          [this] { solids_->_invalidate_all_mode_results(true); });
  // One slot does both steps, so the old results are gone before the new limit is requested. Two
  // separate connections would leave that to their order.
  connect(loading_, &LoadingController::cell_changed, solids_, [this] {
    solids_->_invalidate_all_mode_results(true);
    thickness_limit_->_request_thickness_limit();
  });
  // Edits of the cell or the translation keep the NURBS base; NURBS mode
  // re-places it (connected after the discarding above).
  nurbs_ = new NurbsModeController(model_, ui_, *this, *sessions_, *work_modes_, *solids_, this);
  // Both signals have the same signature, so one loop over the member pointers serves both. Moving
  // it above the discarding connections would place the surface first and invalidate results
  // afterwards.
  for (auto edited : {&LoadingController::translation_changed, &LoadingController::cell_changed}) {
    connect(loading_, edited, nurbs_, [this] { nurbs_->_request_nurbs_surface_transform("Translation"); });
  }
  // A change of structure discards results but asks for no limit itself. The request comes from
  // here, once the smoothed surface of that structure is shown.
  connect(loading_, &LoadingController::surface_smoothed, thickness_limit_,
          &ThicknessLimitController::_request_thickness_limit);
  // A restored session may already have its limit in the panel, so the request depends on the
  // panel's answer and going back to a tab does not repeat the calculation needlessly.
  connect(sessions_, &SessionController::session_restored, thickness_limit_, [this] {
    if (ui_.thickness_panel->limit_needs_calculation()) thickness_limit_->_request_thickness_limit();
  });
}

void MainWindow::open_file() { loading_->open_file(); }

// Also the slot for a file chosen on the home page. The guard turns a failure while opening into
// an error box, so that no exception passes through Qt's signal delivery.
void MainWindow::open_path(const QString& path) {
  run_guarded(
      "Opening " + path.toStdString(), [&] { loading_->open_path(path); },
      [this](const QString& message, const QString& trace) {
        show_message(QMessageBox::Critical, this, "Vugra 3D error", message, trace);
      });
}

// The main window is hidden while files are selected, so a dialog then belongs to the selection
// window. With that window closed or hidden, the main window is the owner.
QWidget* MainWindow::dialog_owner() {
  return ui_.file_selection_window->isVisible() ? static_cast<QWidget*>(ui_.file_selection_window) : this;
}

// Works in two passes: every thread is asked to stop before any of them is waited for, so they
// wind down side by side. It reports no result, and a job may still run when it returns; the
// destructor handles that case.
void MainWindow::_stop_jobs(int wait_ms) {
  for (JobSlot* job : model_.jobs.all()) {
    if (QThread* thread = job->thread()) thread->requestInterruption();
  }
  // One bound for all of them together.
  const QDeadlineTimer deadline(wait_ms);
  // Each job gets what is left of the common time. With wait_ms at 3000 and a first job that needs
  // 2000 ms, the second may take up to 1000 ms; once the time has run out, the remaining jobs get
  // 0.
  for (JobSlot* job : model_.jobs.all()) {
    job->interrupt_and_wait(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
  }
}

MainWindow::~MainWindow() {
  // A window destroyed without closing (tests, the end of main) stops its
  // jobs, waiting a bounded time. A thread that still runs then is handed
  // over to itself: it must not be destroyed with the window while running,
  // and it deletes itself once finished.
  _stop_jobs(JOB_STOP_WAIT_MS);
  for (JobSlot* job : model_.jobs.all()) {
    QThread* thread = job->thread();
    if (thread == nullptr) continue;
    // Cuts the connections from the thread and its worker to this window, so that a job which
    // outlives the wait does not report to a window that is being destroyed.
    thread->disconnect(this);
    if (QObject* worker = job->worker()) worker->disconnect(this);
    if (thread->isRunning()) {
      // Without a parent the thread is no longer deleted along with its parent's children.
      // Destroying a QThread that still runs ends the whole program.
      thread->setParent(nullptr);
    } else {
      // The thread no longer counts as running, but its last cleanup may not be over; wait returns
      // when it is.
      thread->wait();
    }
    job->clear();
  }
  // The detached window owns the view panel then; both go together.
  delete detached_viewer_window_;
  // This window was created without the main window as parent, so it has to be deleted by hand.
  delete ui_.file_selection_window;
}

// Runs before any widget exists. The widgets, the menus and the controllers later take these
// actions from ui_, so an action must be created here before something connects to it.
void MainWindow::_create_actions() {
  ui_.open_action = make_action(this, "Open LQX…", "open");
  ui_.open_action->setShortcut(QKeySequence::Open);

  ui_.close_tab_action = make_action(this, "Close current file", "tab_close");
  ui_.close_tab_action->setShortcut(QKeySequence::Close);
  ui_.close_tab_action->setEnabled(false);

  ui_.export_stl_action = make_action(this, "Export current model…", "export");

  ui_.exit_action = make_action(this, "Exit");
  ui_.exit_action->setShortcut(QKeySequence::Quit);
  connect(ui_.exit_action, &QAction::triggered, this, &QWidget::close);

  ui_.screenshot_action = make_action(this, "Screenshot…", "screenshot");
  ui_.screenshot_action->setShortcut(QKeySequence("Ctrl+Shift+S"));
  ui_.screenshot_action->setShortcutVisibleInContextMenu(true);

  // One action serves both directions. Its text is changed by _detach_viewer and _attach_viewer,
  // not here, because those are also called from other places.
  ui_.detach_viewer_action = make_action(this, "Detach visualizer");
  connect(ui_.detach_viewer_action, &QAction::triggered, this, [this] {
    if (_is_viewer_detached()) {
      _attach_viewer();
    } else {
      _detach_viewer();
    }
  });

  ui_.reset_layout_action = make_action(this, "Reset panel layout", "reset");
  connect(ui_.reset_layout_action, &QAction::triggered, this, &MainWindow::_reset_panel_layout);

  // Makes a checkable action with its start state. The state is set before the view exists and
  // before anything is connected, so the view gets no signal for it. Changing a default here does
  // not by itself change what the view shows at the start.
  const auto toggle = [this](const QString& text, bool checked, const QString& icon = {}) {
    QAction* action = make_action(this, text, icon);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
  };
  ui_.original_action = toggle("Original surface", true);
  ui_.smoothed_action = toggle("Smoothed surface", false);
  ui_.solid_action = toggle("Generated solid", false);
  ui_.cell_action = toggle("Unit cell", true, "cell");
  // A menu draws an action's icon in place of its check mark; the menu shows
  // the check state, the icon stays for other places that show the action.
  ui_.cell_action->setIconVisibleInMenu(false);
  ui_.edges_action = toggle("Mesh edges", false);
  ui_.minimal_surface_action = toggle("Refine to minimal surface", false);

  ui_.fit_action = make_action(this, "Fit model to view", "fit");
  ui_.fit_action->setShortcut(QKeySequence("F"));
  ui_.colors_action = make_action(this, "Settings…", "settings");
  connect(ui_.colors_action, &QAction::triggered, this, &MainWindow::_show_visualization_settings);
}

// The view and its connections come first, because _create_workspace puts the view into its panel.
// The docks come last, because they attach to the window that _create_workspace makes.
void MainWindow::_create_widgets() {
  ui_.home_page = new HomePage();
  ui_.file_selection_window = new FileSelectionWindow(ui_.home_page);
  connect(ui_.home_page, &HomePage::open_requested, this, &MainWindow::open_file);
  connect(ui_.home_page, &HomePage::file_requested, this, &MainWindow::open_path);
  connect(ui_.file_selection_window, &FileSelectionWindow::close_requested, this, &MainWindow::_file_selection_closed);

  ui_.view = new SurfaceView(palette_);
  // The view finds its layers by name, so the strings here must stay the same as those the view
  // uses. The unit cell and the mesh edges have setters of their own.
  connect(ui_.original_action, &QAction::toggled, this, [this](bool on) { ui_.view->set_visible("original", on); });
  connect(ui_.smoothed_action, &QAction::toggled, this, [this](bool on) { ui_.view->set_visible("smoothed", on); });
  connect(ui_.solid_action, &QAction::toggled, this, [this](bool on) { ui_.view->set_visible("solid", on); });
  connect(ui_.cell_action, &QAction::toggled, this, [this](bool on) { ui_.view->set_cell_visible(on); });
  connect(ui_.edges_action, &QAction::toggled, this, [this](bool on) { ui_.view->set_edges_visible(on); });
  connect(ui_.fit_action, &QAction::triggered, this, [this] { ui_.view->fit(); });

  _create_workspace();
  _create_docks();
}

// Puts a second QMainWindow inside the central stack. The docks lie around the view in that inner
// window, while the title bar, the menus and the status bar stay with the outer one. Calls about
// docks must therefore go to workspace_window.
void MainWindow::_create_workspace() {
  ui_.central_stack = new QStackedWidget(this);
  setCentralWidget(ui_.central_stack);

  ui_.workspace_host = new QWidget(ui_.central_stack);
  ui_.workspace_host->setObjectName("WorkspaceHost");
  ui_.workspace_host->setAttribute(Qt::WA_StyledBackground, true);
  auto* host_layout = new QVBoxLayout(ui_.workspace_host);
  host_layout->setContentsMargins(WORKSPACE_GAP, WORKSPACE_GAP, WORKSPACE_GAP, WORKSPACE_GAP);
  host_layout->setSpacing(0);
  ui_.central_stack->addWidget(ui_.workspace_host);

  ui_.workspace_window = new QMainWindow(ui_.workspace_host);
  // QMainWindow always makes itself a top-level window: embed it.
  ui_.workspace_window->setWindowFlags(Qt::Widget);
  // The style sheet set next selects the window by this name. If one is renamed without the other,
  // the docks lose their 5-pixel transparent separators.
  ui_.workspace_window->setObjectName("WorkspaceWindow");
  ui_.workspace_window->setStyleSheet(WORKSPACE_WINDOW_STYLE);
  ui_.workspace_window->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  host_layout->addWidget(ui_.workspace_window);

  auto* page = new QWidget(ui_.workspace_window);
  ui_.workspace_layout = new QVBoxLayout(page);
  ui_.workspace_layout->setContentsMargins(0, 0, 0, 0);
  ui_.workspace_layout->setSpacing(0);

  // The file tab strip sits above the view.
  ui_.document_tabs = new DocumentTabStrip(page);
  connect(ui_.document_tabs, &DocumentTabStrip::new_document_requested, this, &MainWindow::open_file);
  // The strip takes index 0 of the layout and the view panel index 1. _attach_viewer relies on
  // this when it puts the panel back.
  ui_.workspace_layout->addWidget(ui_.document_tabs);

  ui_.viewport_panel = new RoundedViewerPanel(ui_.view, page);
  ui_.workspace_layout->addWidget(ui_.viewport_panel, 1);

  ui_.viewer_placeholder = new DetachedViewerPlaceholder(page);
  // The placeholder has the same stretch as the view panel and takes its space while the view is
  // detached. It is hidden whenever the panel is in the layout.
  ui_.viewer_placeholder->hide();
  ui_.workspace_layout->addWidget(ui_.viewer_placeholder, 1);
  connect(ui_.viewer_placeholder, &DetachedViewerPlaceholder::attach_requested, this, &MainWindow::_attach_viewer);

  ui_.workspace_window->setCentralWidget(page);
}

// Builds the Model dock on the left and the Details dock on the right. Both may be closed, moved
// and floated, but not docked at the top or bottom.
void MainWindow::_create_docks() {
  ui_.model_dock = new QDockWidget("Model", ui_.workspace_window);
  // saveState and restoreState identify a dock by its object name. Renaming this dock or the
  // Details dock makes layouts saved earlier lose its position.
  ui_.model_dock->setObjectName("ModelDock");
  ui_.model_dock->setMinimumWidth(190);
  ui_.model_dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  ui_.model_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
  ui_.model_tree = new ResponsiveTreeWidget(ui_.model_dock);
  ui_.model_dock->setWidget(ui_.model_tree);
  ui_.workspace_window->addDockWidget(Qt::LeftDockWidgetArea, ui_.model_dock);

  ui_.details_dock = new QDockWidget("Details", ui_.workspace_window);
  ui_.details_dock->setObjectName("DetailsDock");
  ui_.details_dock->setMinimumWidth(DETAILS_DOCK_MINIMUM_WIDTH);
  ui_.details_dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  ui_.details_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                            QDockWidget::DockWidgetFloatable);
  connect(ui_.details_dock, &QDockWidget::topLevelChanged, this, &MainWindow::_details_dock_floating_changed);

  auto* details = new QWidget(ui_.details_dock);
  auto* details_layout = new QVBoxLayout(details);
  details_layout->setContentsMargins(0, 0, 0, 0);
  details_layout->setSpacing(0);

  ui_.work_mode_tabs = new QTabBar(details);
  ui_.work_mode_tabs->setObjectName("WorkModeTabs");
  ui_.work_mode_tabs->setExpanding(true);
  ui_.work_mode_tabs->setDrawBase(false);
  // The order of the addTab calls sets the indices the tooltips use: 0 for Mesh and 1 for NURBS.
  // The first tab added becomes the current one.
  ui_.work_mode_tabs->addTab("Mesh");
  ui_.work_mode_tabs->setTabToolTip(0, "Smoothed triangle mesh, Mesh Solidification, Faceted Solid, and Formula");
  ui_.work_mode_tabs->addTab("NURBS");
  ui_.work_mode_tabs->setTabToolTip(1, "Periodic NURBS Surface, NURBS Solid, and STEP export");
  details_layout->addWidget(ui_.work_mode_tabs);

  ui_.nurbs_action_bar = new QFrame(details);
  ui_.nurbs_action_bar->setObjectName("NurbsModeActionBar");
  auto* bar_layout = new QHBoxLayout(ui_.nurbs_action_bar);
  bar_layout->setContentsMargins(7, 7, 7, 7);
  ui_.nurbs_surface_button = new QPushButton(ui_icon("apply"), "Generate NURBS surface", ui_.nurbs_action_bar);
  ui_.nurbs_surface_button->setObjectName("NurbsSurfaceModeButton");
  ui_.nurbs_surface_button->setProperty("primary", true);
  ui_.nurbs_surface_button->setToolTip("Fit the smoothed periodic mesh as a reusable NURBS surface");
  bar_layout->addWidget(ui_.nurbs_surface_button);
  ui_.nurbs_surface_button->hide();
  // The button and its bar are hidden separately, so showing the button again takes both. They
  // start hidden because Mesh is the first tab shown.
  ui_.nurbs_action_bar->hide();
  details_layout->addWidget(ui_.nurbs_action_bar);

  ui_.details_tabs = new QTabWidget(details);
  // With the horizontal size hint ignored, a wide page or a long row of tabs does not force the
  // dock to grow. The vertical policy is kept.
  ui_.details_tabs->setSizePolicy(QSizePolicy::Ignored, ui_.details_tabs->sizePolicy().verticalPolicy());
  details_layout->addWidget(ui_.details_tabs, 1);

  // The Info, Solid and Formula pages are filled by the model read-out, the
  // thickness panel and the formula panel.
  ui_.info_page = new InformationPage();
  ui_.cell_panel = new CellParametersPanel();
  ui_.translation_panel = new TranslationPanel();
  // There is no surface to translate yet, so the controls start locked.
  ui_.translation_panel->set_controls_enabled(false);
  ui_.thickness_panel = new ThicknessPanel();
  // The page and the panel are the same widget under two pointers, as with the formula page below,
  // so hiding or disabling one affects the other.
  ui_.thickness_page = ui_.thickness_panel;
  ui_.formula_panel = new FormulaPanel();
  ui_.formula_page = ui_.formula_panel;
  const struct {
    QWidget* page;
    const char* title;
    const char* tooltip;
  } pages[] = {
      {ui_.info_page, "Info", "File, geometry, topology, and curvature information"},
      {ui_.cell_panel, "Cell", "Unit cell"},
      {ui_.translation_panel, "Translation", "Translation"},
      {ui_.thickness_page, "Solid", "Thickness and solidification"},
      {ui_.formula_page, "Formula", "Periodic Fourier formula"},
  };
  // The order of the table is the order of the tabs. The index returned by addTab is used for the
  // tooltip, so an entry can be moved without other changes here.
  for (const auto& entry : pages) {
    const int index = ui_.details_tabs->addTab(_scrollable_details_page(entry.page), entry.title);
    ui_.details_tabs->setTabToolTip(index, entry.tooltip);
  }

  ui_.details_dock->setWidget(details);
  ui_.workspace_window->addDockWidget(Qt::RightDockWidgetArea, ui_.details_dock);
}

// Wraps a page so that it scrolls vertically and follows the width of the dock. The area takes
// ownership of the page, and the tab widget that receives the area takes ownership of the area.
QScrollArea* MainWindow::_scrollable_details_page(QWidget* page) {
  // The horizontal scroll bar is off below, so the page must be able to shrink to the width of the
  // area. With a minimum width or a binding size hint, its right side would be cut off out of
  // reach.
  page->setMinimumWidth(0);
  page->setSizePolicy(QSizePolicy::Ignored, page->sizePolicy().verticalPolicy());
  auto* area = new QScrollArea();
  area->setObjectName("DetailsScrollArea");
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(page);
  return area;
}

// Needs the title bar, which owns the menu bar, and the docks, which supply their own toggle
// actions.
void MainWindow::_create_menus() {
  QMenuBar* bar = title_bar->menu_bar;
  ui_.file_menu = bar->addMenu("File");
  ui_.file_menu->addAction(ui_.open_action);
  ui_.file_menu->addAction(ui_.close_tab_action);
  ui_.file_menu->addAction(ui_.export_stl_action);
  ui_.file_menu->addSeparator();
  ui_.file_menu->addAction(ui_.exit_action);

  ui_.view_menu = bar->addMenu("View");
  // The dock owns this action and keeps its check mark right when the user closes the dock by its
  // own button. The menu changes the text alone.
  QAction* model_toggle = ui_.model_dock->toggleViewAction();
  model_toggle->setText("Model panel");
  ui_.view_menu->addAction(model_toggle);
  QAction* details_toggle = ui_.details_dock->toggleViewAction();
  details_toggle->setText("Details panel");
  ui_.view_menu->addAction(details_toggle);
  ui_.view_menu->addSeparator();
  ui_.view_menu->addAction(ui_.screenshot_action);
  ui_.view_menu->addSeparator();
  ui_.view_menu->addAction(ui_.detach_viewer_action);
  ui_.view_menu->addAction(ui_.reset_layout_action);

  ui_.visualization_menu = bar->addMenu("Visualization");
  for (QAction* action :
       {ui_.original_action, ui_.smoothed_action, ui_.solid_action, ui_.cell_action, ui_.edges_action}) {
    ui_.visualization_menu->addAction(action);
  }
  ui_.visualization_menu->addSeparator();
  ui_.visualization_menu->addAction(ui_.minimal_surface_action);
  ui_.visualization_menu->addSeparator();
  ui_.visualization_menu->addAction(ui_.fit_action);
  ui_.visualization_menu->addAction(ui_.colors_action);
}

void MainWindow::_create_status_bar() {
  auto* bar = new QStatusBar(this);
  bar->setSizeGripEnabled(false);
  bar->setFixedHeight(46);
  bar->setContentsMargins(8, 5, 10, 6);
  setStatusBar(bar);

  ui_.status_label = new QLabel("Open a LQX file to begin", bar);
  ui_.status_label->setObjectName("StatusMessage");
  ui_.status_label->setMinimumWidth(0);
  // A long message is cut off instead of widening the window, since the width it would like is
  // ignored.
  ui_.status_label->setSizePolicy(QSizePolicy::Ignored, ui_.status_label->sizePolicy().verticalPolicy());
  bar->addWidget(ui_.status_label, 1);

  ui_.status_actions = new QWidget(bar);
  ui_.status_actions->setObjectName("StatusActions");
  auto* layout = new QHBoxLayout(ui_.status_actions);
  layout->setContentsMargins(4, 0, 16, 8);
  layout->setSpacing(8);

  ui_.progress_bar = new QProgressBar(ui_.status_actions);
  ui_.progress_bar->setMinimumWidth(100);
  ui_.progress_bar->setMaximumWidth(180);
  ui_.progress_bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  ui_.progress_bar->setRange(0, 100);
  ui_.progress_bar->setValue(0);
  ui_.progress_bar->setTextVisible(true);
  ui_.progress_bar->hide();
  layout->addWidget(ui_.progress_bar);

  ui_.details_button = new QPushButton(ui_icon("info"), "Details", ui_.status_actions);
  ui_.details_button->setObjectName("StatusDetailsButton");
  ui_.details_button->setToolTip("Show the complete processing report");
  ui_.details_button->setFixedSize(104, 30);
  ui_.details_button->setEnabled(false);
  layout->addWidget(ui_.details_button);
  bar->addPermanentWidget(ui_.status_actions);
}

// Sets the enabled state from the loaded model, not the checked state. It has to be called again
// after the smoothed mesh, the solid, the NURBS surface or the work mode changes, because it reads
// them at the moment of the call.
void MainWindow::_set_actions_for_model(bool enabled) {
  for (QAction* action : {ui_.fit_action, ui_.screenshot_action, ui_.original_action, ui_.cell_action,
                          ui_.edges_action, ui_.detach_viewer_action}) {
    action->setEnabled(enabled);
  }
  ui_.smoothed_action->setEnabled(enabled && model_.live.smoothed_display_mesh != nullptr);
  ui_.export_stl_action->setEnabled(enabled && model_.live.smoothed_display_mesh != nullptr);
  // The solid layer also serves the NURBS surface. In NURBS mode with a surface mesh and no solid
  // the action is enabled; in Mesh mode without a solid it stays disabled.
  const WorkModeState& mode = model_.current_mode();
  const bool nurbs_surface = model_.work_mode == NURBS_WORK_MODE && mode.nurbs_surface_mesh != nullptr;
  ui_.solid_action->setEnabled(enabled && (mode.solid_mesh != nullptr || nurbs_surface));
}

// Settings and recent files ---------------------------------------------------

void MainWindow::_restore_window_state() {
  const QByteArray geometry = settings_.value("window_geometry").toByteArray();
  QByteArray state = settings_.value("workspace_state").toByteArray();
  // The older key is read when the newer one does not exist at all. A newer key that exists but is
  // empty counts as no saved layout.
  if (!settings_.contains("workspace_state")) state = settings_.value("window_state").toByteArray();
  if (!geometry.isEmpty()) {
    // Kept as well as applied, because _show_workspace restores it again when the window is first
    // shown.
    workspace_geometry_ = geometry;
    restoreGeometry(geometry);
  }
  // The docks belong to the inner window, so the state is restored there; closeEvent saves it from
  // the same window.
  if (!state.isEmpty()) ui_.workspace_window->restoreState(state);
  const QByteArray selector_geometry = settings_.value("file_selection_geometry").toByteArray();
  if (!selector_geometry.isEmpty()) {
    file_selector_geometry_ = selector_geometry;
    ui_.file_selection_window->restoreGeometry(selector_geometry);
  }
}

// Returns the stored files that still exist, in their stored order. Entries for deleted files are
// left out of the result, but the setting itself stays unchanged until _remember_recent_file
// writes a new list.
QStringList MainWindow::_recent_files() const {
  const QVariant stored = settings_.value("recent_files");
  // A single stored string is a one-entry list.
  const QStringList entries = stored.typeId() == QMetaType::QString ? QStringList{stored.toString()}
                                                                     : stored.toStringList();
  QStringList existing;
  for (const QString& entry : entries) {
    if (!entry.isEmpty() && QFileInfo(entry).isFile()) existing.append(entry);
  }
  return existing;
}

// Puts the file at the front and removes its earlier entry, so a file appears once. With a, b, c
// stored, opening b gives b, a, c. Beyond the limit, entries are dropped from the end, the least
// recently opened first.
void MainWindow::_remember_recent_file(const QString& path) {
  const QString resolved = resolved_path(path);
  QStringList recent{resolved};
  for (const QString& entry : _recent_files()) {
    if (!same_path(entry, resolved)) recent.append(entry);
  }
  while (recent.size() > RECENT_FILES_LIMIT) recent.removeLast();
  settings_.setValue("recent_files", recent);
  ui_.home_page->set_recent_files(recent);
}

// Faces -------------------------------------------------------------------------

void MainWindow::_prepare_file_selector() {
  // A detached view would otherwise stay on screen as a separate window beside the file selection.
  if (_is_viewer_detached()) _attach_viewer();
  ui_.home_page->set_recent_files(_recent_files());
}

// Swaps the workspace for the file selection window. The workspace is only hidden, and
// _show_workspace brings it back at the geometry saved here.
void MainWindow::show_file_selector() {
  // Before its first showing the window has no placement chosen by the user, so there is nothing
  // to save, and the stored geometry is left alone.
  if (workspace_has_been_shown_) {
    workspace_geometry_ = saveGeometry();
    settings_.setValue("window_geometry", *workspace_geometry_);
  }
  _prepare_file_selector();
  hide();
  if (file_selector_geometry_) ui_.file_selection_window->restoreGeometry(*file_selector_geometry_);
  ui_.file_selection_window->show();
  ui_.file_selection_window->raise();
  ui_.file_selection_window->activateWindow();
}

void MainWindow::_file_selection_closed() {
  file_selector_geometry_ = ui_.file_selection_window->saveGeometry();
  settings_.setValue("file_selection_geometry", *file_selector_geometry_);
  // With the workspace hidden, closing the selection means leaving the application, so the main
  // window is closed too and goes through the checks in closeEvent. The call is queued so that the
  // selection window finishes its own closing first. With the workspace visible, nothing more
  // happens.
  if (!isVisible()) QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::_show_workspace() {
  // Read before the flag is set on the next line; the geometry and the dock width below depend on
  // the old value.
  const bool first_time = !workspace_has_been_shown_;
  workspace_has_been_shown_ = true;
  bool selector_hidden = false;
  if (ui_.file_selection_window->isVisible()) {
    file_selector_geometry_ = ui_.file_selection_window->saveGeometry();
    settings_.setValue("file_selection_geometry", *file_selector_geometry_);
    selector_hidden = true;
  }
  // The saved geometry applies at the first showing and on return from the file selection. When
  // the workspace is already on screen, for example as another file opens, the window stays where
  // the user has put it.
  if (workspace_geometry_ && (first_time || selector_hidden)) restoreGeometry(*workspace_geometry_);
  title_bar->menu_bar->setVisible(true);
  statusBar()->setVisible(true);
  ui_.status_label->setVisible(true);
  ui_.details_button->setVisible(true);
  ui_.central_stack->setCurrentWidget(ui_.workspace_host);
  // Both docks come back on each call, even when the user had closed them.
  ui_.model_dock->show();
  ui_.details_dock->show();
  show();
  resize_handles_->refresh();
  raise();
  activateWindow();
  // Hidden only once the workspace is shown: the first showing of the
  // workspace takes a moment, and no window at all would be on screen then.
  if (selector_hidden) ui_.file_selection_window->hide();
  // Queued, so that the width is set after the first showing has laid out the docks.
  if (first_time) QTimer::singleShot(0, this, &MainWindow::_restore_details_docked_width);
}

void MainWindow::toggle_maximized() { toggle_window_maximized(this); }

// Details dock width --------------------------------------------------------------

void MainWindow::_restore_details_docked_width() {
  // A floating dock has a size of its own, and a hidden one takes no space in the layout, so
  // neither is touched.
  if (ui_.details_dock->isFloating() || ui_.details_dock->isHidden()) return;
  // Equal minimum and maximum widths leave the layout no other choice than the wanted width;
  // resizeDocks alone is a request that the layout may adjust. The queued call lifts the limits in
  // a later turn of the event loop, and without it the user could not resize the dock.
  ui_.details_dock->setMinimumWidth(DETAILS_DOCK_WIDTH);
  ui_.details_dock->setMaximumWidth(DETAILS_DOCK_WIDTH);
  ui_.workspace_window->resizeDocks({ui_.details_dock}, {DETAILS_DOCK_WIDTH}, Qt::Horizontal);
  QTimer::singleShot(0, this, &MainWindow::_unlock_details_dock_width);
}

void MainWindow::_unlock_details_dock_width() {
  ui_.details_dock->setMinimumWidth(DETAILS_DOCK_MINIMUM_WIDTH);
  ui_.details_dock->setMaximumWidth(QT_WIDGET_SIZE_MAX);
  ui_.details_dock->updateGeometry();
}

// Floating lifts the width limits, as a lock still in place would defeat the resize. The height is
// raised to at least 620: 500 becomes 620, while 800 stays. Docking again queues the standard
// width until the dock is back in the layout.
void MainWindow::_details_dock_floating_changed(bool floating) {
  if (floating) {
    _unlock_details_dock_width();
    ui_.details_dock->resize(460, std::max(620, ui_.details_dock->height()));
  } else {
    QTimer::singleShot(0, this, &MainWindow::_restore_details_docked_width);
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  resize_handles_->refresh();
  const int old_width = event->oldSize().width();
  const int new_width = event->size().width();
  // The first resize event has no valid old size, so there is nothing to compare with.
  if (old_width <= 0) return;
  // Two thresholds with a flag between them. Shrinking to the compact width sets the flag; growing
  // to the restore width clears it and restores the dock width once. A window that was not made
  // that narrow keeps the dock width the user chose, however much it grows.
  if (new_width < old_width && new_width <= DETAILS_COMPACT_WINDOW_WIDTH) {
    details_compacted_by_window_ = true;
  } else if (new_width > old_width && new_width >= DETAILS_RESTORE_WINDOW_WIDTH && details_compacted_by_window_) {
    details_compacted_by_window_ = false;
    QTimer::singleShot(0, this, &MainWindow::_restore_details_docked_width);
  }
}

void MainWindow::_reset_panel_layout() {
  // Forgets an earlier narrowing, so that the next widening of the window does not set the dock
  // width again.
  details_compacted_by_window_ = false;
  if (_is_viewer_detached()) _attach_viewer();
  ui_.model_dock->setFloating(false);
  // If the dock was floating, this also fires topLevelChanged, which queues the standard width in
  // addition to the resizeDocks call below.
  ui_.details_dock->setFloating(false);
  ui_.workspace_window->addDockWidget(Qt::LeftDockWidgetArea, ui_.model_dock);
  ui_.workspace_window->addDockWidget(Qt::RightDockWidgetArea, ui_.details_dock);
  ui_.model_dock->show();
  ui_.details_dock->show();
  ui_.workspace_window->resizeDocks({ui_.model_dock, ui_.details_dock}, {230, DETAILS_DOCK_WIDTH}, Qt::Horizontal);
}

// Window state and native messages -------------------------------------------------

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    // Follows the event and not the button, so the button is also right when the system maximizes
    // or restores the window.
    title_bar->update_maximize_button(isMaximized());
    resize_handles_->refresh();
  }
}

bool MainWindow::nativeEvent(const QByteArray& event_type, void* message, qintptr* result) {
  // An empty result means the message was not handled and goes on to Qt. Otherwise the value is
  // passed back through result, and returning true keeps Qt from processing the message again.
  if (const std::optional<qintptr> handled = native_window_event(this, event_type, message)) {
    *result = *handled;
    return true;
  }
  return QMainWindow::nativeEvent(event_type, message, result);
}

// The detachable view ----------------------------------------------------------------

void MainWindow::_detach_viewer() {
  if (_is_viewer_detached()) return;
  // The panel leaves the layout before the new window takes it, and the placeholder fills the gap.
  ui_.workspace_layout->removeWidget(ui_.viewport_panel);
  ui_.viewer_placeholder->show();
  detached_viewer_window_ = new DetachedViewerWindow(ui_.viewport_panel);
  detached_viewer_window_->setWindowIcon(windowIcon());
  // Queued: the window asks from inside its own close event, which must
  // return before the window can be closed for good.
  connect(detached_viewer_window_, &DetachedViewerWindow::attach_requested, this, &MainWindow::_attach_viewer,
          Qt::QueuedConnection);
  ui_.detach_viewer_action->setText("Attach visualizer");
  detached_viewer_window_->show();
  // Queued, so that the model is fitted to the size the view has in its new window.
  QTimer::singleShot(0, this, [this] { ui_.view->fit(); });
}

void MainWindow::_attach_viewer() {
  if (!_is_viewer_detached()) return;
  DetachedViewerWindow* window = detached_viewer_window_;
  // The panel is taken out first. If it stayed in the window, it would be destroyed together with
  // it.
  RoundedViewerPanel* panel = window->release_panel();
  // Index 1 puts the panel back between the tab strip and the placeholder, with the stretch it had
  // at the start.
  ui_.workspace_layout->insertWidget(1, panel, 1);
  panel->show();
  ui_.viewer_placeholder->hide();
  // Cleared before the window goes. It is deleted later by deleteLater, and the destructor must
  // not delete it a second time through this pointer.
  detached_viewer_window_ = nullptr;
  ui_.detach_viewer_action->setText("Detach visualizer");
  window->close_permanently();
  window->deleteLater();
  if (ui_.central_stack->currentWidget() == ui_.workspace_host) {
    QTimer::singleShot(0, this, [this] { ui_.view->fit(); });
  }
}

// Visualisation settings ----------------------------------------------------------------

void MainWindow::_show_visualization_settings() {
  VisualizationSettingsDialog dialog(palette_, this);
  // Cancelling leaves palette_, the settings and the view as they were.
  if (dialog.exec() != QDialog::Accepted) return;
  palette_ = dialog.palette();
  palette_.save(settings_);
  // Goes through the loading controller and not straight to the view, because new colouring may
  // first need the tiled layers prepared on a worker.
  loading_->apply_palette(palette_);
}

// Closing ---------------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
  // Reading, smoothing and display geometry stop on request; the other busy
  // jobs (exports, solids, formula) are waited for by the user.
  if (model_.jobs.is_busy() && !model_.jobs.only_cancellable_jobs_busy()) {
    show_message(QMessageBox::Information, this, "Operation in progress",
                 "Wait for the current operation to finish before closing the application.");
    // Ignoring the event keeps the window open with the job running; the user has to close it
    // again later.
    event->ignore();
    return;
  }
  // This calculation is handled apart from the other jobs. It is asked to stop and gets a short
  // time of its own; if it does not end by then, closing is refused. When it is not running, the
  // first test fails and nothing is waited for.
  if (model_.jobs.thickness_limit.is_running() &&
      !model_.jobs.thickness_limit.interrupt_and_wait(THICKNESS_LIMIT_STOP_WAIT_MS)) {
    show_message(QMessageBox::Information, this, "Calculation in progress",
                 "Wait for the safe-thickness calculation to finish before closing.");
    event->ignore();
    return;
  }
  // What is still busy here can be cancelled, since the first check has turned the other jobs
  // away. A thread that outlasts the wait does not hold up the closing; the destructor detaches
  // it.
  if (model_.jobs.is_busy()) {
    // Late reports of the stopped job belong to no tab any more.
    model_.pipeline_session_id.reset();
    model_.display_geometry_session_id.reset();
    model_.pipeline_failed_session_id.reset();
    _stop_jobs(JOB_STOP_WAIT_MS);
  }
  // Brings the view back before the layout is saved, so no separate view window stays open after
  // the main one.
  if (_is_viewer_detached()) _attach_viewer();
  // The size and place of the selection window are stored as in _file_selection_closed, because
  // hiding it here does not go through that slot.
  if (ui_.file_selection_window->isVisible()) {
    file_selector_geometry_ = ui_.file_selection_window->saveGeometry();
    settings_.setValue("file_selection_geometry", *file_selector_geometry_);
    ui_.file_selection_window->hide();
  }
  settings_.setValue("window_geometry", saveGeometry());
  // Saved from the inner window, which holds the docks, under the key that _restore_window_state
  // tries first.
  settings_.setValue("workspace_state", ui_.workspace_window->saveState());
  event->accept();
}

}  // namespace vgr_app
