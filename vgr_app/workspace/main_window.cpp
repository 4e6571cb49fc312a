// The main window frame: construction, widget tree, actions and menus,
// status bar, settings, faces, the details dock width, the detachable view,
// the busy guard and closing.
#include "vgr_app/workspace/main_window.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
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
#include "vgr_app/view/visualization_settings_dialog.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/data_directory.hpp"
#include "vgr_app/workspace/document_tabs.hpp"
#include "vgr_app/workspace/file_paths.hpp"

namespace vgr_app {

QString default_source_directory() { return QString::fromStdString(data_path("samples").string()); }

namespace {

const char* const NO_FILE_TITLE = "Vugra 3D — LQX Surface";
// The gaps between the docks and the view are the workspace background.
const char* const WORKSPACE_WINDOW_STYLE =
    "QMainWindow#WorkspaceWindow::separator { background: transparent; width: 5px; height: 5px; }";

QAction* make_action(QObject* owner, const QString& text, const QString& icon = {}) {
  auto* action = new QAction(text, owner);
  if (!icon.isEmpty()) action->setIcon(ui_icon(icon));
  return action;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), settings(ORGANIZATION_NAME, APPLICATION_NAME) {
  apply_application_theme(qApp);

  apply_frameless_window_flags(this);
  setWindowTitle(NO_FILE_TITLE);
  setMinimumSize(900, 600);
  resize(1380, 860);

  palette = VisualizationPalette::load(settings);

  _create_actions();
  _create_widgets();
  title_bar = new WindowTitleBar(this);
  setMenuWidget(title_bar);
  resize_handles = new SystemResizeHandles(this);
  _create_menus();
  _create_status_bar();

  _set_actions_for_model(false);
  _restore_window_state();
  _prepare_file_selector();
  resize_handles->refresh();
}

MainWindow::~MainWindow() {
  // A window destroyed without closing (tests, the end of main) must not
  // leave a thread running under its QThread object.
  for (JobSlot* job : {&_pipeline_job, &_export_job, &_thickness_job, &_formula_job, &_thickness_limit_job}) {
    if (QThread* thread = job->thread()) {
      thread->requestInterruption();
      thread->quit();
      thread->wait();
    }
  }
  // The detached window owns the view panel then; both go together.
  delete _detached_viewer_window;
  delete file_selection_window;
}

void MainWindow::_create_actions() {
  open_action = make_action(this, "Open LQX…", "open");
  open_action->setShortcut(QKeySequence::Open);
  connect(open_action, &QAction::triggered, this, &MainWindow::open_file);

  close_tab_action = make_action(this, "Close current file", "tab_close");
  close_tab_action->setShortcut(QKeySequence::Close);
  close_tab_action->setEnabled(false);
  connect(close_tab_action, &QAction::triggered, this, &MainWindow::_close_current_document);

  export_stl_action = make_action(this, "Export current model…", "export");

  exit_action = make_action(this, "Exit");
  exit_action->setShortcut(QKeySequence::Quit);
  connect(exit_action, &QAction::triggered, this, &QWidget::close);

  screenshot_action = make_action(this, "Screenshot…", "screenshot");
  screenshot_action->setShortcut(QKeySequence("Ctrl+Shift+S"));
  screenshot_action->setShortcutVisibleInContextMenu(true);

  detach_viewer_action = make_action(this, "Detach visualizer");
  connect(detach_viewer_action, &QAction::triggered, this, [this] {
    if (is_viewer_detached()) {
      _attach_viewer();
    } else {
      _detach_viewer();
    }
  });

  reset_layout_action = make_action(this, "Reset panel layout", "reset");
  connect(reset_layout_action, &QAction::triggered, this, &MainWindow::_reset_panel_layout);

  const auto toggle = [this](const QString& text, bool checked, const QString& icon = {}) {
    QAction* action = make_action(this, text, icon);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
  };
  original_action = toggle("Original surface", true);
  smoothed_action = toggle("Smoothed surface", false);
  solid_action = toggle("Generated solid", false);
  cell_action = toggle("Unit cell", true, "cell");
  edges_action = toggle("Mesh edges", false);

  fit_action = make_action(this, "Fit model to view", "fit");
  fit_action->setShortcut(QKeySequence("F"));
  colors_action = make_action(this, "Settings…", "settings");
  connect(colors_action, &QAction::triggered, this, &MainWindow::_show_visualization_settings);
}

void MainWindow::_create_widgets() {
  home_page = new HomePage();
  file_selection_window = new FileSelectionWindow(home_page);
  connect(home_page, &HomePage::open_requested, this, &MainWindow::open_file);
  connect(home_page, &HomePage::file_requested, this, &MainWindow::open_path);
  connect(file_selection_window, &FileSelectionWindow::close_requested, this, &MainWindow::_file_selection_closed);

  view = new SurfaceView(palette);
  connect(original_action, &QAction::toggled, this, [this](bool on) { view->set_visible("original", on); });
  connect(smoothed_action, &QAction::toggled, this, [this](bool on) { view->set_visible("smoothed", on); });
  connect(solid_action, &QAction::toggled, this, [this](bool on) { view->set_visible("solid", on); });
  connect(cell_action, &QAction::toggled, this, [this](bool on) { view->set_cell_visible(on); });
  connect(edges_action, &QAction::toggled, this, [this](bool on) { view->set_edges_visible(on); });
  connect(fit_action, &QAction::triggered, this, [this] { view->fit(); });

  _create_workspace();
  _create_docks();
}

void MainWindow::_create_workspace() {
  central_stack = new QStackedWidget(this);
  setCentralWidget(central_stack);

  workspace_host = new QWidget(central_stack);
  workspace_host->setObjectName("WorkspaceHost");
  workspace_host->setAttribute(Qt::WA_StyledBackground, true);
  auto* host_layout = new QVBoxLayout(workspace_host);
  host_layout->setContentsMargins(WORKSPACE_GAP, WORKSPACE_GAP, WORKSPACE_GAP, WORKSPACE_GAP);
  host_layout->setSpacing(0);
  central_stack->addWidget(workspace_host);

  workspace_window = new QMainWindow(workspace_host);
  // QMainWindow always makes itself a top-level window: embed it.
  workspace_window->setWindowFlags(Qt::Widget);
  workspace_window->setObjectName("WorkspaceWindow");
  workspace_window->setStyleSheet(WORKSPACE_WINDOW_STYLE);
  workspace_window->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  host_layout->addWidget(workspace_window);

  auto* page = new QWidget(workspace_window);
  workspace_layout = new QVBoxLayout(page);
  workspace_layout->setContentsMargins(0, 0, 0, 0);
  workspace_layout->setSpacing(0);

  // The file tab strip sits above the view.
  document_tabs = new DocumentTabStrip(page);
  connect(document_tabs, &DocumentTabStrip::current_session_changed, this, &MainWindow::_document_tab_changed);
  connect(document_tabs, &DocumentTabStrip::close_session_requested, this, &MainWindow::_close_document_session);
  connect(document_tabs, &DocumentTabStrip::new_document_requested, this, &MainWindow::open_file);
  workspace_layout->addWidget(document_tabs);

  viewport_panel = new RoundedViewerPanel(view, page);
  workspace_layout->addWidget(viewport_panel, 1);

  viewer_placeholder = new DetachedViewerPlaceholder(page);
  viewer_placeholder->hide();
  workspace_layout->addWidget(viewer_placeholder, 1);
  connect(viewer_placeholder, &DetachedViewerPlaceholder::attach_requested, this, &MainWindow::_attach_viewer);

  workspace_window->setCentralWidget(page);
}

void MainWindow::_create_docks() {
  model_dock = new QDockWidget("Model", workspace_window);
  model_dock->setObjectName("ModelDock");
  model_dock->setMinimumWidth(190);
  model_dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  model_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
  model_tree = new QTreeWidget(model_dock);
  model_tree->setObjectName("ModelTree");
  model_tree->setHeaderHidden(true);
  model_dock->setWidget(model_tree);
  workspace_window->addDockWidget(Qt::LeftDockWidgetArea, model_dock);

  details_dock = new QDockWidget("Details", workspace_window);
  details_dock->setObjectName("DetailsDock");
  details_dock->setMinimumWidth(DETAILS_DOCK_MINIMUM_WIDTH);
  details_dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  details_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                            QDockWidget::DockWidgetFloatable);
  connect(details_dock, &QDockWidget::topLevelChanged, this, &MainWindow::_details_dock_floating_changed);

  auto* details = new QWidget(details_dock);
  auto* details_layout = new QVBoxLayout(details);
  details_layout->setContentsMargins(0, 0, 0, 0);
  details_layout->setSpacing(0);

  work_mode_tabs = new QTabBar(details);
  work_mode_tabs->setObjectName("WorkModeTabs");
  work_mode_tabs->setExpanding(true);
  work_mode_tabs->setDrawBase(false);
  work_mode_tabs->addTab("Mesh");
  work_mode_tabs->setTabToolTip(0, "Smoothed triangle mesh, Mesh Solidification, Faceted Solid, and Formula");
  work_mode_tabs->addTab("NURBS");
  work_mode_tabs->setTabToolTip(1, "Periodic NURBS Surface, NURBS Solid, and STEP export");
  details_layout->addWidget(work_mode_tabs);

  nurbs_action_bar = new QFrame(details);
  nurbs_action_bar->setObjectName("NurbsModeActionBar");
  auto* bar_layout = new QHBoxLayout(nurbs_action_bar);
  bar_layout->setContentsMargins(7, 7, 7, 7);
  nurbs_surface_button = new QPushButton(ui_icon("apply"), "Generate NURBS surface", nurbs_action_bar);
  nurbs_surface_button->setObjectName("NurbsSurfaceModeButton");
  nurbs_surface_button->setProperty("primary", true);
  nurbs_surface_button->setToolTip("Fit the smoothed periodic mesh as a reusable NURBS surface");
  bar_layout->addWidget(nurbs_surface_button);
  nurbs_surface_button->hide();
  nurbs_action_bar->hide();
  details_layout->addWidget(nurbs_action_bar);

  details_tabs = new QTabWidget(details);
  details_tabs->setSizePolicy(QSizePolicy::Ignored, details_tabs->sizePolicy().verticalPolicy());
  details_layout->addWidget(details_tabs, 1);

  // The Info, Solid and Formula pages are filled by the model read-out, the
  // thickness panel and the formula panel.
  info_page = new QWidget();
  cell_panel = new CellParametersPanel();
  translation_panel = new TranslationPanel();
  translation_panel->set_controls_enabled(false);
  connect(cell_panel, &CellParametersPanel::apply_requested, this, &MainWindow::_apply_cell_geometry);
  connect(cell_panel, &CellParametersPanel::units_changed, this, &MainWindow::_display_units_changed);
  connect(translation_panel, &TranslationPanel::apply_requested, this, &MainWindow::_apply_translation);
  thickness_page = new QWidget();
  formula_page = new QWidget();
  const struct {
    QWidget* page;
    const char* title;
    const char* tooltip;
  } pages[] = {
      {info_page, "Info", "File, geometry, topology, and curvature information"},
      {cell_panel, "Cell", "Unit cell"},
      {translation_panel, "Translation", "Translation"},
      {thickness_page, "Solid", "Thickness and solidification"},
      {formula_page, "Formula", "Periodic Fourier formula"},
  };
  for (const auto& entry : pages) {
    const int index = details_tabs->addTab(_scrollable_details_page(entry.page), entry.title);
    details_tabs->setTabToolTip(index, entry.tooltip);
  }

  details_dock->setWidget(details);
  workspace_window->addDockWidget(Qt::RightDockWidgetArea, details_dock);
}

QScrollArea* MainWindow::_scrollable_details_page(QWidget* page) {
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

void MainWindow::_create_menus() {
  QMenuBar* bar = title_bar->menu_bar;
  file_menu = bar->addMenu("File");
  file_menu->addAction(open_action);
  file_menu->addAction(close_tab_action);
  file_menu->addAction(export_stl_action);
  file_menu->addSeparator();
  file_menu->addAction(exit_action);

  view_menu = bar->addMenu("View");
  QAction* model_toggle = model_dock->toggleViewAction();
  model_toggle->setText("Model panel");
  view_menu->addAction(model_toggle);
  QAction* details_toggle = details_dock->toggleViewAction();
  details_toggle->setText("Details panel");
  view_menu->addAction(details_toggle);
  view_menu->addSeparator();
  view_menu->addAction(screenshot_action);
  view_menu->addSeparator();
  view_menu->addAction(detach_viewer_action);
  view_menu->addAction(reset_layout_action);

  visualization_menu = bar->addMenu("Visualization");
  for (QAction* action : {original_action, smoothed_action, solid_action, cell_action, edges_action}) {
    visualization_menu->addAction(action);
  }
  visualization_menu->addSeparator();
  visualization_menu->addAction(fit_action);
  visualization_menu->addAction(colors_action);
}

void MainWindow::_create_status_bar() {
  auto* bar = new QStatusBar(this);
  bar->setSizeGripEnabled(false);
  bar->setFixedHeight(46);
  bar->setContentsMargins(8, 5, 10, 6);
  setStatusBar(bar);

  status_label = new QLabel("Open a LQX file to begin", bar);
  status_label->setObjectName("StatusMessage");
  status_label->setMinimumWidth(0);
  status_label->setSizePolicy(QSizePolicy::Ignored, status_label->sizePolicy().verticalPolicy());
  bar->addWidget(status_label, 1);

  status_actions = new QWidget(bar);
  status_actions->setObjectName("StatusActions");
  auto* layout = new QHBoxLayout(status_actions);
  layout->setContentsMargins(4, 0, 16, 8);
  layout->setSpacing(8);

  progress_bar = new QProgressBar(status_actions);
  progress_bar->setMinimumWidth(100);
  progress_bar->setMaximumWidth(180);
  progress_bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  progress_bar->setRange(0, 100);
  progress_bar->setValue(0);
  progress_bar->setTextVisible(true);
  progress_bar->hide();
  layout->addWidget(progress_bar);

  details_button = new QPushButton(ui_icon("info"), "Details", status_actions);
  details_button->setObjectName("StatusDetailsButton");
  details_button->setToolTip("Show the complete processing report");
  details_button->setFixedSize(104, 30);
  details_button->setEnabled(false);
  layout->addWidget(details_button);
  bar->addPermanentWidget(status_actions);
}

void MainWindow::_set_actions_for_model(bool enabled) {
  for (QAction* action :
       {fit_action, screenshot_action, original_action, cell_action, edges_action, detach_viewer_action}) {
    action->setEnabled(enabled);
  }
  const bool smoothed = enabled && live.smoothed_display_mesh != nullptr;
  smoothed_action->setEnabled(smoothed);
  export_stl_action->setEnabled(smoothed);
  solid_action->setEnabled(enabled &&
                           (solid_mesh != nullptr || (work_mode == NURBS_WORK_MODE && nurbs_surface_mesh != nullptr)));
}

void MainWindow::_set_action_checked(QAction* action, bool checked) {
  const bool blocked = action->blockSignals(true);
  action->setChecked(checked);
  action->blockSignals(blocked);
}

bool MainWindow::_is_busy() const {
  return _pipeline_job.is_running() || _export_job.is_running() || _thickness_job.is_running() ||
         _formula_job.is_running();
}

// Settings and recent files ---------------------------------------------------

void MainWindow::_restore_window_state() {
  const QByteArray geometry = settings.value("window_geometry").toByteArray();
  QByteArray state = settings.value("workspace_state").toByteArray();
  if (!settings.contains("workspace_state")) state = settings.value("window_state").toByteArray();
  if (!geometry.isEmpty()) {
    _workspace_geometry = geometry;
    restoreGeometry(geometry);
  }
  if (!state.isEmpty()) workspace_window->restoreState(state);
  const QByteArray selector_geometry = settings.value("file_selection_geometry").toByteArray();
  if (!selector_geometry.isEmpty()) {
    _file_selector_geometry = selector_geometry;
    file_selection_window->restoreGeometry(selector_geometry);
  }
}

QStringList MainWindow::_recent_files() const {
  const QVariant stored = settings.value("recent_files");
  // A single stored string is a one-entry list.
  const QStringList entries = stored.typeId() == QMetaType::QString ? QStringList{stored.toString()}
                                                                     : stored.toStringList();
  QStringList existing;
  for (const QString& entry : entries) {
    if (!entry.isEmpty() && QFileInfo(entry).isFile()) existing.append(entry);
  }
  return existing;
}

void MainWindow::_remember_recent_file(const QString& path) {
  const QString resolved = resolved_path(path);
  QStringList recent{resolved};
  for (const QString& entry : _recent_files()) {
    if (!same_path(entry, resolved)) recent.append(entry);
  }
  while (recent.size() > RECENT_FILES_LIMIT) recent.removeLast();
  settings.setValue("recent_files", recent);
  home_page->set_recent_files(recent);
}

// Faces -------------------------------------------------------------------------

void MainWindow::_prepare_file_selector() {
  if (is_viewer_detached()) _attach_viewer();
  home_page->set_recent_files(_recent_files());
}

void MainWindow::show_file_selector() {
  if (_workspace_has_been_shown) {
    _workspace_geometry = saveGeometry();
    settings.setValue("window_geometry", *_workspace_geometry);
  }
  _prepare_file_selector();
  hide();
  if (_file_selector_geometry) file_selection_window->restoreGeometry(*_file_selector_geometry);
  file_selection_window->show();
  file_selection_window->raise();
  file_selection_window->activateWindow();
}

void MainWindow::_file_selection_closed() {
  _file_selector_geometry = file_selection_window->saveGeometry();
  settings.setValue("file_selection_geometry", *_file_selector_geometry);
  if (!isVisible()) QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::_show_workspace() {
  const bool first_time = !_workspace_has_been_shown;
  _workspace_has_been_shown = true;
  bool selector_hidden = false;
  if (file_selection_window->isVisible()) {
    _file_selector_geometry = file_selection_window->saveGeometry();
    settings.setValue("file_selection_geometry", *_file_selector_geometry);
    file_selection_window->hide();
    selector_hidden = true;
  }
  if (_workspace_geometry && (first_time || selector_hidden)) restoreGeometry(*_workspace_geometry);
  title_bar->menu_bar->setVisible(true);
  statusBar()->setVisible(true);
  status_label->setVisible(true);
  details_button->setVisible(true);
  central_stack->setCurrentWidget(workspace_host);
  model_dock->show();
  details_dock->show();
  show();
  resize_handles->refresh();
  raise();
  activateWindow();
  if (first_time) QTimer::singleShot(0, this, &MainWindow::_restore_details_docked_width);
}

void MainWindow::toggle_maximized() { toggle_window_maximized(this); }

// Details dock width --------------------------------------------------------------

void MainWindow::_restore_details_docked_width() {
  if (details_dock->isFloating() || details_dock->isHidden()) return;
  details_dock->setMinimumWidth(DETAILS_DOCK_WIDTH);
  details_dock->setMaximumWidth(DETAILS_DOCK_WIDTH);
  workspace_window->resizeDocks({details_dock}, {DETAILS_DOCK_WIDTH}, Qt::Horizontal);
  QTimer::singleShot(0, this, &MainWindow::_unlock_details_dock_width);
}

void MainWindow::_unlock_details_dock_width() {
  details_dock->setMinimumWidth(DETAILS_DOCK_MINIMUM_WIDTH);
  details_dock->setMaximumWidth(QT_WIDGET_SIZE_MAX);
  details_dock->updateGeometry();
}

void MainWindow::_details_dock_floating_changed(bool floating) {
  if (floating) {
    _unlock_details_dock_width();
    details_dock->resize(460, std::max(620, details_dock->height()));
  } else {
    QTimer::singleShot(0, this, &MainWindow::_restore_details_docked_width);
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  resize_handles->refresh();
  const int old_width = event->oldSize().width();
  const int new_width = event->size().width();
  if (old_width <= 0) return;
  if (new_width < old_width && new_width <= DETAILS_COMPACT_WINDOW_WIDTH) {
    _details_compacted_by_window = true;
  } else if (new_width > old_width && new_width >= DETAILS_RESTORE_WINDOW_WIDTH && _details_compacted_by_window) {
    _details_compacted_by_window = false;
    QTimer::singleShot(0, this, &MainWindow::_restore_details_docked_width);
  }
}

void MainWindow::_reset_panel_layout() {
  _details_compacted_by_window = false;
  if (is_viewer_detached()) _attach_viewer();
  model_dock->setFloating(false);
  details_dock->setFloating(false);
  workspace_window->addDockWidget(Qt::LeftDockWidgetArea, model_dock);
  workspace_window->addDockWidget(Qt::RightDockWidgetArea, details_dock);
  model_dock->show();
  details_dock->show();
  workspace_window->resizeDocks({model_dock, details_dock}, {230, DETAILS_DOCK_WIDTH}, Qt::Horizontal);
}

// Window state and native messages -------------------------------------------------

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    title_bar->update_maximize_button(isMaximized());
    resize_handles->refresh();
  }
}

bool MainWindow::nativeEvent(const QByteArray& event_type, void* message, qintptr* result) {
  if (const std::optional<qintptr> handled = native_window_event(this, event_type, message)) {
    *result = *handled;
    return true;
  }
  return QMainWindow::nativeEvent(event_type, message, result);
}

// The detachable view ----------------------------------------------------------------

void MainWindow::_detach_viewer() {
  if (is_viewer_detached()) return;
  workspace_layout->removeWidget(viewport_panel);
  viewer_placeholder->show();
  _detached_viewer_window = new DetachedViewerWindow(viewport_panel);
  _detached_viewer_window->setWindowIcon(windowIcon());
  // Queued: the window asks from inside its own close event, which must
  // return before the window can be closed for good.
  connect(_detached_viewer_window, &DetachedViewerWindow::attach_requested, this, &MainWindow::_attach_viewer,
          Qt::QueuedConnection);
  detach_viewer_action->setText("Attach visualizer");
  _detached_viewer_window->show();
  QTimer::singleShot(0, this, [this] { view->fit(); });
}

void MainWindow::_attach_viewer() {
  if (!is_viewer_detached()) return;
  DetachedViewerWindow* window = _detached_viewer_window;
  RoundedViewerPanel* panel = window->release_panel();
  workspace_layout->insertWidget(1, panel, 1);
  panel->show();
  viewer_placeholder->hide();
  _detached_viewer_window = nullptr;
  detach_viewer_action->setText("Detach visualizer");
  window->close_permanently();
  window->deleteLater();
  if (central_stack->currentWidget() == workspace_host) QTimer::singleShot(0, this, [this] { view->fit(); });
}

// Visualisation settings ----------------------------------------------------------------

void MainWindow::_show_visualization_settings() {
  VisualizationSettingsDialog dialog(palette, this);
  if (dialog.exec() != QDialog::Accepted) return;
  palette = dialog.palette();
  palette.save(settings);
  view->apply_palette(palette);
}

// Closing ---------------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
  if (_is_busy()) {
    QMessageBox::information(this, "Operation in progress",
                             "Wait for the current operation to finish before closing the application.");
    event->ignore();
    return;
  }
  if (_thickness_limit_job.is_running() && !_thickness_limit_job.interrupt_and_wait(10000)) {
    QMessageBox::information(this, "Calculation in progress",
                             "Wait for the safe-thickness calculation to finish before closing.");
    event->ignore();
    return;
  }
  if (is_viewer_detached()) _attach_viewer();
  if (file_selection_window->isVisible()) {
    _file_selector_geometry = file_selection_window->saveGeometry();
    settings.setValue("file_selection_geometry", *_file_selector_geometry);
    file_selection_window->hide();
  }
  settings.setValue("window_geometry", saveGeometry());
  settings.setValue("workspace_state", workspace_window->saveState());
  event->accept();
}

}  // namespace vgr_app
