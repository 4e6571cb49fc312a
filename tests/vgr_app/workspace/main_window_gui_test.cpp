// The main window frame: actions and menus, settings across restarts, the
// recent list, the details dock width rules, detaching the view, the two
// faces and the closing rules.
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

#include "vgr_app/app_info.hpp"
#include "vgr_app/chrome/file_selection_window.hpp"
#include "vgr_app/chrome/home_page.hpp"
#include "vgr_app/chrome/viewer_shell.hpp"

namespace vgr_app {
namespace {

// Runs until released, or until its thread is asked to stop.
class HoldingWorker : public QObject {
  Q_OBJECT

public:
  // The flag is borrowed, not owned, so it has to outlive the worker's run.
  explicit HoldingWorker(std::atomic<bool>* release) : release_(release) {}

public slots:
  // Polls both conditions every 5 ms and emits `completed` whichever of them ended the loop, so a
  // released job and an interrupted one finish the same way.
  void run() {
    while (!release_->load() && !QThread::currentThread()->isInterruptionRequested()) QThread::msleep(5);
    emit completed();
  }

signals:
  void completed();

private:
  std::atomic<bool>* release_;
};

// Every test gets an empty settings store of its own.
class MainWindowTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settings_dir_.isValid());
    // `setPath` does not affect QSettings objects that already exist, so this has to run before a
    // test creates its window.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir_.path());
  }

  // Creates a one-byte file for tests that need only an existing path, and returns its full path.
  QString touch(const QString& name) const {
    const QString path = files_dir_.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    return path;
  }

  // Closes the next modal message box and returns its text; the timer dies
  // with `context`.
  static void close_next_message_box(QObject* context, QString* text) {
    // A modal box keeps the call that opened it from returning, so the answer must be scheduled
    // before that call; the timer then fires inside the box's own loop. The text is stored as
    // "title: text". If no message box is up after 50 ms, nothing happens and `text` keeps its
    // value.
    QTimer::singleShot(50, context, [text] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        *text = box->windowTitle() + ": " + box->text();
        box->accept();
      }
    });
  }

  // Gives the event loop several turns over at least 50 ms, because one queued call, layout pass
  // or deferred deletion often posts the next, and a single turn would stop halfway.
  static void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(10);
    }
  }

  // As fixture members both folders outlive the windows created in a test body, so a window can
  // still write its settings while it closes.
  QTemporaryDir settings_dir_;
  QTemporaryDir files_dir_;
};

// Compares an untouched window with a table of expected actions and menus, then moves the same
// window through the states with and without a model. The window is never shown, so the checks
// rest on properties that hold without a visible window.
TEST_F(MainWindowTest, FreshWindowOffersOnlyOpenExitDockTogglesLayoutAndSettings) {
  MainWindow window;
  MainWindowTestAccess t(window);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Vugra 3D — LQX Surface");
  EXPECT_EQ(window.minimumSize(), QSize(900, 600));
  EXPECT_EQ(window.size(), QSize(1380, 860));
#ifndef Q_OS_WIN
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
#endif
  EXPECT_EQ(window.menuWidget(), t.title_bar());

  // One row per action. A `{}` shortcut is an empty key sequence, so such a row demands that the
  // action has no shortcut at all.
  const struct {
    QAction* action;
    const char* text;
    QKeySequence shortcut;
    bool checkable;
    bool checked;
    bool enabled;
    bool has_icon;
  } actions[] = {
      {t.ui().open_action, "Open LQX…", QKeySequence::Open, false, false, true, true},
      {t.ui().close_tab_action, "Close current file", QKeySequence::Close, false, false, false, true},
      {t.ui().export_stl_action, "Export current model…", {}, false, false, false, true},
      {t.ui().exit_action, "Exit", QKeySequence::Quit, false, false, true, false},
      {t.ui().screenshot_action, "Screenshot…", QKeySequence("Ctrl+Shift+S"), false, false, false, true},
      {t.ui().detach_viewer_action, "Detach visualizer", {}, false, false, false, false},
      {t.ui().reset_layout_action, "Reset panel layout", {}, false, false, true, true},
      {t.ui().original_action, "Original surface", {}, true, true, false, false},
      {t.ui().smoothed_action, "Smoothed surface", {}, true, false, false, false},
      {t.ui().solid_action, "Generated solid", {}, true, false, false, false},
      {t.ui().cell_action, "Unit cell", {}, true, true, false, true},
      {t.ui().edges_action, "Mesh edges", {}, true, false, false, false},
      {t.ui().minimal_surface_action, "Refine to minimal surface", {}, true, false, true, false},
      {t.ui().fit_action, "Fit model to view", QKeySequence("F"), false, false, false, true},
      {t.ui().colors_action, "Settings…", {}, false, false, true, true},
  };
  // The text streamed into the checks names the row that failed; without it every failure would
  // point at the same line.
  for (const auto& a : actions) {
    EXPECT_EQ(a.action->text(), a.text);
    EXPECT_EQ(a.action->shortcut(), a.shortcut) << a.text;
    EXPECT_EQ(a.action->isCheckable(), a.checkable) << a.text;
    EXPECT_EQ(a.action->isChecked(), a.checked) << a.text;
    EXPECT_EQ(a.action->isEnabled(), a.enabled) << a.text;
    EXPECT_EQ(!a.action->icon().isNull(), a.has_icon) << a.text;
  }
  EXPECT_TRUE(t.ui().screenshot_action->isShortcutVisibleInContextMenu());

  // Menus in the title bar, in order, with separators, as shown: hidden
  // actions left out and separators next to each other drawn as one.
  const auto texts = [](const QMenu* menu) {
    QStringList list;
    for (const QAction* action : menu->actions()) {
      if (!action->isVisible()) continue;
      const QString text = action->isSeparator() ? "-" : action->text();
      // With the action between two separators hidden, the list "A, -, (hidden), -, B" comes out
      // as "A, -, B". A separator at the very start would still be kept, because `list` is empty
      // then.
      if (text == "-" && !list.isEmpty() && list.last() == "-") continue;
      list << text;
    }
    return list;
  };
  const QList<QAction*> menus = t.title_bar()->menu_bar->actions();
  ASSERT_EQ(menus.size(), 3);
  EXPECT_EQ(menus[0]->text(), "File");
  EXPECT_EQ(menus[1]->text(), "View");
  EXPECT_EQ(menus[2]->text(), "Visualization");
  EXPECT_EQ(texts(t.ui().file_menu),
            (QStringList{"Open LQX…", "Close current file", "Export current model…", "-", "Exit"}));
  EXPECT_EQ(texts(t.ui().view_menu), (QStringList{"Model panel", "Details panel", "-", "Screenshot…", "-",
                                                  "Detach visualizer", "Reset panel layout"}));
  EXPECT_EQ(texts(t.ui().visualization_menu),
            (QStringList{"Original surface", "Smoothed surface", "Generated solid", "Unit cell", "Mesh edges", "-",
                         "Refine to minimal surface", "-", "Fit model to view", "Settings…"}));
  // The panel toggle works without a model, unlike most entries of the Visualization menu.
  EXPECT_TRUE(t.ui().view_menu->actions()[0]->isEnabled());

  // Enabling follows what exists: no smoothed mesh, no solid yet.
  t.set_actions_for_model(true);
  EXPECT_TRUE(t.ui().fit_action->isEnabled());
  EXPECT_TRUE(t.ui().detach_viewer_action->isEnabled());
  // Passing `true` is not enough for these three: each stays disabled until the mesh it needs is
  // there.
  EXPECT_FALSE(t.ui().smoothed_action->isEnabled());
  EXPECT_FALSE(t.ui().export_stl_action->isEnabled());
  EXPECT_TRUE(t.ui().screenshot_action->isEnabled());
  EXPECT_FALSE(t.ui().solid_action->isEnabled());
  // Empty meshes will do, since only their presence counts here. The mode is switched directly in
  // the model, so that `current_mode()` returns the NURBS entry that receives the surface mesh in
  // the next step.
  t.model().live.smoothed_display_mesh = std::make_shared<const vgr_v2::TriangleMesh>();
  t.model().work_mode = "nurbs";
  t.model().current_mode().nurbs_surface_mesh = std::make_shared<const vgr_v2::TriangleMesh>();
  t.set_actions_for_model(true);
  EXPECT_TRUE(t.ui().smoothed_action->isEnabled());
  EXPECT_TRUE(t.ui().export_stl_action->isEnabled());
  EXPECT_TRUE(t.ui().solid_action->isEnabled());
  // The meshes set above are still in the model, so this shows that `false` disables the actions
  // regardless of them.
  t.set_actions_for_model(false);
  EXPECT_FALSE(t.ui().export_stl_action->isEnabled());
  EXPECT_FALSE(t.ui().screenshot_action->isEnabled());
  EXPECT_FALSE(t.ui().close_tab_action->isEnabled());  // not touched

  // Setting a check state without signals leaves the view's layer alone.
  int toggles = 0;
  // The action starts out checked, so a plain `setChecked(false)` would emit `toggled` and raise
  // the count to 1.
  QObject::connect(t.ui().cell_action, &QAction::toggled, [&] { ++toggles; });
  set_action_checked(t.ui().cell_action, false);
  EXPECT_FALSE(t.ui().cell_action->isChecked());
  EXPECT_EQ(toggles, 0);
}

// Every toggle of the Visualization menu shows its check state, the one with
// an icon ("Unit cell") too.
TEST_F(MainWindowTest, VisualizationTogglesShowTheirCheckStateInTheMenu) {
  MainWindow window;
  MainWindowTestAccess t(window);
  t.set_actions_for_model(true);
  QMenu* menu = t.ui().visualization_menu;
  // `popup` returns at once, unlike `exec`, so the test can go on working with the open menu.
  menu->popup(QPoint(100, 100));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  // One action with an icon and one without, because a menu style may draw the icon in the place
  // of the check mark.
  for (QAction* action : {t.ui().cell_action, t.ui().original_action}) {
    const QRect item = menu->actionGeometry(action);
    set_action_checked(action, true);
    const QImage checked = menu->grab(item).toImage();
    set_action_checked(action, false);
    const QImage unchecked = menu->grab(item).toImage();
    // Both pictures show the same rectangle of the menu, so equal images would mean that the check
    // state is set but not drawn.
    EXPECT_NE(checked, unchecked) << action->text().toStdString();
  }
  menu->close();
}

TEST_F(MainWindowTest, WorkspaceTreeAndStatusBar) {
  MainWindow window;
  MainWindowTestAccess t(window);
  // `saveState` and `restoreState` identify docks by object name, so a renamed dock would no
  // longer be found in layouts stored earlier.
  EXPECT_EQ(t.ui().model_dock->objectName(), "ModelDock");
  EXPECT_EQ(t.ui().model_dock->minimumWidth(), 190);
  EXPECT_EQ(t.ui().details_dock->objectName(), "DetailsDock");
  EXPECT_EQ(t.ui().workspace_window->dockWidgetArea(t.ui().model_dock), Qt::LeftDockWidgetArea);
  EXPECT_EQ(t.ui().workspace_window->dockWidgetArea(t.ui().details_dock), Qt::RightDockWidgetArea);
  ASSERT_EQ(t.ui().work_mode_tabs->count(), 2);
  EXPECT_EQ(t.ui().work_mode_tabs->tabText(1), "NURBS");
  // `isHidden` reads the widget's own hidden state. `isVisible` would be false for each child
  // here, because the window itself is not shown.
  EXPECT_TRUE(t.ui().nurbs_action_bar->isHidden());
  EXPECT_EQ(t.ui().nurbs_surface_button->text(), "Generate NURBS surface");

  const QStringList tabs{"Info", "Cell", "Translation", "Solid", "Formula"};
  ASSERT_EQ(t.ui().details_tabs->count(), tabs.size());
  // The order matters as well as the names, because pages are also addressed by position, as with
  // `FORMULA_TAB_INDEX`.
  for (int i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(t.ui().details_tabs->tabText(i), tabs[i]);
    EXPECT_EQ(t.ui().details_tabs->widget(i)->objectName(), "DetailsScrollArea");
  }
  EXPECT_EQ(t.ui().details_tabs->tabToolTip(3), "Thickness and solidification");

  EXPECT_EQ(t.ui().status_label->text(), "Open a LQX file to begin");
  EXPECT_EQ(window.statusBar()->height(), 46);
  EXPECT_FALSE(window.statusBar()->isSizeGripEnabled());
  EXPECT_TRUE(t.ui().progress_bar->isHidden());
  EXPECT_FALSE(t.ui().details_button->isEnabled());
}

// Runs two windows one after the other on the same settings folder. The first is closed and
// destroyed in its own scope, so the second can know its geometry and docks only from what was
// stored.
TEST_F(MainWindowTest, GeometryDockLayoutAndSelectorGeometrySurviveARestart) {
  QRect workspace_geometry;
  QRect selector_geometry;
  {
    MainWindow window;
    MainWindowTestAccess t(window);
    t.show_workspace();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setGeometry(40, 30, 1200, 800);
    t.ui().model_dock->hide();  // a dock the user closed
    settle();
    // Read back after the window system has had its say, so the later comparison uses the geometry
    // that was really applied and not the requested 1200 × 800.
    workspace_geometry = window.geometry();
    t.ui().file_selection_window->show();
    t.ui().file_selection_window->setGeometry(100, 90, 640, 520);
    settle();
    selector_geometry = t.ui().file_selection_window->geometry();
    // Closing the main window writes the dock layout; without it the second window would have no
    // layout to restore.
    EXPECT_TRUE(window.close());
  }
  MainWindow restarted;
  MainWindowTestAccess rt(restarted);
  // Compared before the second window is shown, so the stored geometry and docks must be applied
  // during construction.
  EXPECT_EQ(restarted.geometry(), workspace_geometry);
  EXPECT_TRUE(rt.ui().model_dock->isHidden());  // the dock layout came back
  EXPECT_EQ(rt.ui().file_selection_window->geometry(), selector_geometry);

  // Showing the workspace brings a closed dock back.
  rt.show_workspace();
  EXPECT_TRUE(rt.ui().model_dock->isVisible());
  EXPECT_TRUE(restarted.close());
}

// Takes a layout with a hidden details dock from one window and stores it under `window_state`
// alone. A second window that hides the dock can have learned it only from that key.
TEST_F(MainWindowTest, OlderWindowStateKeyStillRestoresTheDockLayout) {
  QByteArray state;
  {
    MainWindow window;
    MainWindowTestAccess t(window);
    t.ui().details_dock->hide();
    state = t.ui().workspace_window->saveState();
  }
  {
    // The enclosing scope destroys this object before the next window is created, and its
    // destructor writes out pending changes.
    QSettings settings(ORGANIZATION_NAME, APPLICATION_NAME);
    // Removes everything stored before, so no `workspace_state` entry can supply the layout in
    // place of the older key.
    settings.clear();
    settings.setValue("window_state", state);
  }
  MainWindow window;
  MainWindowTestAccess t(window);
  EXPECT_TRUE(t.ui().details_dock->isHidden());
}

TEST_F(MainWindowTest, RecentFilesSkipDeletedMoveToTopAndKeepTen) {
  MainWindow window;
  MainWindowTestAccess t(window);
  const QString first = touch("first.lqx");
  const QString deleted = touch("deleted.lqx");
  // Both paths are stored while both files exist and one file is removed afterwards, so the
  // deleted entry has to be dropped when the list is read.
  t.settings().setValue("recent_files", QStringList{first, deleted});
  QFile::remove(deleted);
  EXPECT_EQ(t.recent_files(), QStringList{first});

  // A single stored string counts as one entry.
  t.settings().setValue("recent_files", first);
  // INI storage writes a list of one string like a plain string, so a list with a single entry can
  // come back in this form.
  EXPECT_EQ(t.recent_files(), QStringList{first});

  QStringList paths;
  for (int i = 0; i < 12; ++i) paths << touch(QString("file%1.lqx").arg(i));
  for (const QString& path : paths) t.remember_recent_file(path);
  QStringList recent = t.recent_files();
  ASSERT_EQ(recent.size(), RECENT_FILES_LIMIT);
  // Twelve files went in, newest first: file11 leads, file2 is the tenth, and file0 and file1 have
  // dropped out. The entries are kept as canonical paths, so the expectation is converted the same
  // way.
  EXPECT_EQ(recent.first(), QFileInfo(paths[11]).canonicalFilePath());
  EXPECT_EQ(recent.last(), QFileInfo(paths[2]).canonicalFilePath());

  // Reopening moves the entry to the top without a duplicate; a spelling
  // through a relative part is the same path.
  t.remember_recent_file(files_dir_.path() + "/./" + "file5.lqx");
  recent = t.recent_files();
  EXPECT_EQ(recent.size(), RECENT_FILES_LIMIT);
  EXPECT_EQ(recent.first(), QFileInfo(paths[5]).canonicalFilePath());
  EXPECT_EQ(recent.count(recent.first()), 1);
  // The list on the home page follows each remembered file without a further call, and its items
  // show the file name instead of the whole path.
  EXPECT_EQ(t.ui().home_page->recent_list->count(), RECENT_FILES_LIMIT);
  EXPECT_EQ(t.ui().home_page->recent_list->item(0)->text(), "file5.lqx");
}

// Walks the main window across the width limit and back, then checks that the default dock width
// returns only after a compaction and that a width chosen by the user is otherwise kept.
TEST_F(MainWindowTest, DetailsDockWidthComesBackAfterCompactingTheWindow) {
  MainWindow window;
  MainWindowTestAccess t(window);
  t.show_workspace();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  settle();
  EXPECT_EQ(t.ui().details_dock->width(), DETAILS_DOCK_WIDTH);

  // Narrowed to 950: the dock had to shrink (as the layout does when space
  // runs out); widening to 1099 does not restore it, 1100 does.
  window.resize(950, 800);
  settle();
  // Sets the dock to its minimum directly, so the steps below do not depend on how far the layout
  // squeezes it at 950 pixels.
  t.ui().workspace_window->resizeDocks({t.ui().details_dock}, {DETAILS_DOCK_MINIMUM_WIDTH}, Qt::Horizontal);
  settle();
  ASSERT_EQ(t.ui().details_dock->width(), DETAILS_DOCK_MINIMUM_WIDTH);
  window.resize(1099, 800);
  settle();
  EXPECT_EQ(t.ui().details_dock->width(), DETAILS_DOCK_MINIMUM_WIDTH);
  window.resize(1100, 800);
  settle();
  EXPECT_EQ(t.ui().details_dock->width(), DETAILS_DOCK_WIDTH);
  // A width limit left over from the restore would keep the user from dragging the dock to another
  // size.
  EXPECT_EQ(t.ui().details_dock->minimumWidth(), DETAILS_DOCK_MINIMUM_WIDTH);  // unlocked again
  EXPECT_GT(t.ui().details_dock->maximumWidth(), 100000);  // the dock caps Qt's largest size

  // Widening without a compaction before leaves a user's width alone.
  t.ui().workspace_window->resizeDocks({t.ui().details_dock}, {300}, Qt::Horizontal);
  settle();
  // From 1100 to 1300 the window never falls below the limit, so no compaction lies behind this
  // widening and the 300 must survive it.
  window.resize(1300, 800);
  settle();
  EXPECT_EQ(t.ui().details_dock->width(), 300);

  // Floating: 460 wide, at least 620 high; docked again: 330.
  t.ui().details_dock->setFloating(true);
  settle();
  EXPECT_EQ(t.ui().details_dock->width(), 460);
  EXPECT_GE(t.ui().details_dock->height(), 620);
  t.ui().details_dock->setFloating(false);
  settle();
  // Docking again gives the default width, not the 300 that was set before the dock floated.
  EXPECT_EQ(t.ui().details_dock->width(), DETAILS_DOCK_WIDTH);
}

// Disturbs three things at once, with the model dock on the wrong side, the details dock floating
// and the view detached, so a single trigger has to undo them all.
TEST_F(MainWindowTest, ResetPanelLayoutDocksBothPanelsAgain) {
  MainWindow window;
  MainWindowTestAccess t(window);
  t.show_workspace();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  t.ui().workspace_window->addDockWidget(Qt::RightDockWidgetArea, t.ui().model_dock);
  t.ui().details_dock->setFloating(true);
  t.detach_viewer();
  settle();
  t.ui().reset_layout_action->trigger();
  settle();
  EXPECT_FALSE(t.is_viewer_detached());
  EXPECT_FALSE(t.ui().details_dock->isFloating());
  EXPECT_EQ(t.ui().workspace_window->dockWidgetArea(t.ui().model_dock), Qt::LeftDockWidgetArea);
  EXPECT_EQ(t.ui().workspace_window->dockWidgetArea(t.ui().details_dock), Qt::RightDockWidgetArea);
  EXPECT_EQ(t.ui().details_dock->width(), DETAILS_DOCK_WIDTH);
}

// Detaches the view three times and brings it back by a different route each time: closing its
// window, clicking the placeholder, and closing the main window.
TEST_F(MainWindowTest, DetachedViewComesBackByActionPlaceholderOrClosingItsWindow) {
  MainWindow window;
  MainWindowTestAccess t(window);
  t.show_workspace();
  t.set_actions_for_model(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  t.ui().detach_viewer_action->trigger();
  settle();
  ASSERT_TRUE(t.is_viewer_detached());
  // The separate window is expected to be destroyed on re-attaching. A `QPointer` can be checked
  // after that, while a raw pointer would dangle.
  QPointer<DetachedViewerWindow> detached = t.detached_viewer_window();
  EXPECT_EQ(t.ui().detach_viewer_action->text(), "Attach visualizer");
  EXPECT_TRUE(t.ui().viewer_placeholder->isVisible());
  // The panel itself moves into the separate window; no second view is created.
  EXPECT_EQ(detached->centralWidget(), t.ui().viewport_panel);

  // The window's own close button re-attaches instead of destroying the view.
  detached->close();
  settle();
  EXPECT_FALSE(t.is_viewer_detached());
  EXPECT_TRUE(detached.isNull());
  // The panel has to return to position 1 of the layout; being somewhere in the window again would
  // not be enough.
  EXPECT_EQ(t.ui().workspace_layout->indexOf(t.ui().viewport_panel), 1);
  EXPECT_FALSE(t.ui().viewer_placeholder->isVisible());
  EXPECT_EQ(t.ui().detach_viewer_action->text(), "Detach visualizer");

  // The placeholder's button attaches too.
  t.detach_viewer();
  settle();
  // `findChild` without a name takes the first button it finds inside the placeholder.
  QTest::mouseClick(t.ui().viewer_placeholder->findChild<QPushButton*>(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(t.is_viewer_detached());

  // Closing the application while detached re-attaches first, so the saved
  // layout never holds the separate window.
  t.detach_viewer();
  settle();
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(t.is_viewer_detached());
  // `window()` returns the top-level ancestor, so this shows that the panel hangs under the main
  // window again although that window is closed by now.
  EXPECT_EQ(t.ui().viewport_panel->window(), &window);
}

// One of the two top-level windows gives way to the other, and each change stores the geometry of
// the one that disappears. The settings keys serve as evidence of which steps have run.
TEST_F(MainWindowTest, FacesAlternateAndClosingTheSelectorEndsTheApplication) {
  MainWindow window;
  MainWindowTestAccess t(window);
  window.show_file_selector();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(t.ui().file_selection_window->isVisible());

  t.show_workspace();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(t.ui().file_selection_window->isVisible());
  EXPECT_TRUE(t.settings().contains("file_selection_geometry"));

  window.show_file_selector();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(t.settings().contains("window_geometry"));

  // Closing the selection window while the main window is hidden closes the
  // main window on the next turn.
  EXPECT_FALSE(t.settings().contains("workspace_state"));
  // Both windows have been hidden before without writing `workspace_state`. The main window is
  // hidden already, so the key that appears afterwards, and not its visibility, proves that its
  // close really ran.
  t.ui().file_selection_window->close();
  settle();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(t.settings().contains("workspace_state"));  // written by the main window's close
}

// Sets the export, which makes closing wait, against the reading and safe-thickness jobs, which
// are stopped. `HoldingWorker` stands in for the real work, so the test decides when each job
// ends.
TEST_F(MainWindowTest, ClosingIsRefusedWhileAnExportRunsAndStopsReadingAndSafeThicknessJobs) {
  MainWindow window;
  MainWindowTestAccess t(window);
  t.show_workspace();
  std::atomic<bool> release{false};
  // Both hooks are empty, because the slot only has to be occupied.
  t.model().jobs.export_job.start<HoldingWorker>(&window, new HoldingWorker(&release), {}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.model().jobs.is_busy(); }, 5000));

  QString message;
  close_next_message_box(&window, &message);
  EXPECT_FALSE(window.close());
  EXPECT_EQ(message,
            "Operation in progress: Wait for the current operation to finish before closing the application.");
  EXPECT_TRUE(window.isVisible());

  // A refused open while busy says so too.
  message.clear();
  close_next_message_box(&window, &message);
  // The file exists, so the refusal can come only from the running job and not from the check for
  // a missing file.
  window.open_path(touch("busy.lqx"));
  EXPECT_EQ(message, "Vugra 3D: Wait for the current smoothing operation to finish.");

  // Lets the export end by itself. The slot empties only when its completion is handled in the
  // event loop, hence the wait.
  release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !t.model().jobs.export_job.exists(); }, 5000));
  EXPECT_FALSE(t.model().jobs.is_busy());

  // A reading job stops on request, and the safe-thickness job never makes
  // the window busy: closing stops both and closes without a message.
  std::atomic<bool> never{false};
  // `never` stays false, so these two workers can end only by interruption. That neither runs
  // after `close()` means that closing has asked both to stop and waited for them.
  t.model().jobs.pipeline.start<HoldingWorker>(&window, new HoldingWorker(&never), {}, {});
  t.model().jobs.thickness_limit.start<HoldingWorker>(&window, new HoldingWorker(&never), {}, {});
  // Both threads have to be running first, or the close would not show that it stops a job in the
  // middle of its work.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return t.model().jobs.pipeline.is_running() && t.model().jobs.thickness_limit.is_running(); }, 5000));
  // The window is busy here as it was during the export, yet the close goes through: the refusal
  // depends on which job runs, not on `is_busy()` alone.
  EXPECT_TRUE(t.model().jobs.is_busy());
  message.clear();
  // Nothing should appear, but an unexpected box would hold up `close()`; this answers it and
  // leaves its text in `message` for the check below.
  close_next_message_box(&window, &message);
  EXPECT_TRUE(window.close());
  EXPECT_TRUE(message.isEmpty());
  EXPECT_FALSE(t.model().jobs.thickness_limit.is_running());
  EXPECT_FALSE(t.model().jobs.pipeline.is_running());
}

// Tries the same tab change twice, first with the thickness slot occupied and then with no job, so
// the only difference between refusal and success is the running job.
TEST_F(MainWindowTest, WorkModeTabSwitchesTheModeUnlessBusy) {
  MainWindow window;
  MainWindowTestAccess t(window);
  QTabBar* modes = t.ui().work_mode_tabs;

  // While a solid job runs the tab returns to the current mode.
  std::atomic<bool> release{false};
  t.model().jobs.thickness.start<HoldingWorker>(&window, new HoldingWorker(&release), {}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.model().jobs.is_busy(); }, 5000));
  // The tab bar emits its change signal within this call, so the tab has already been turned back
  // when the next line reads the index.
  modes->setCurrentIndex(1);
  EXPECT_EQ(modes->currentIndex(), 0);
  EXPECT_EQ(t.model().work_mode, "mesh");
  release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !t.model().jobs.thickness.exists(); }, 5000));

  // NURBS mode: its action bar appears (its button stays disabled without a
  // smoothed surface) and the Formula page goes; back in Mesh mode the
  // reverse.
  modes->setCurrentIndex(1);
  // Tab 0 stands for "mesh" and tab 1 for "nurbs"; the model keeps the string, not the index.
  EXPECT_EQ(t.model().work_mode, "nurbs");
  EXPECT_FALSE(t.ui().nurbs_action_bar->isHidden());
  EXPECT_FALSE(t.ui().nurbs_surface_button->isEnabled());
  EXPECT_FALSE(t.ui().details_tabs->isTabVisible(FORMULA_TAB_INDEX));
  modes->setCurrentIndex(0);
  EXPECT_EQ(t.model().work_mode, "mesh");
  EXPECT_TRUE(t.ui().nurbs_action_bar->isHidden());
  EXPECT_TRUE(t.ui().details_tabs->isTabVisible(FORMULA_TAB_INDEX));
}

// The path is built but no file is created for it. Opening it therefore ends in the message box,
// and with no earlier document to return to the selection window comes up in place of the main
// window.
TEST_F(MainWindowTest, OpeningAMissingFileWithNothingLoadedShowsTheSelector) {
  MainWindow window;
  MainWindowTestAccess t(window);
  QString message;
  close_next_message_box(&window, &message);
  const QString missing = files_dir_.filePath("missing.lqx");
  window.open_path(missing);
  EXPECT_EQ(message, "Vugra 3D: File not found:\n" + missing);
  EXPECT_TRUE(t.ui().file_selection_window->isVisible());
  EXPECT_FALSE(window.isVisible());
  // Hidden, not closed: closing the selection window while the main window is hidden would also
  // close the main window.
  t.ui().file_selection_window->hide();
}

}  // namespace
}  // namespace vgr_app

#include "main_window_gui_test.moc"
