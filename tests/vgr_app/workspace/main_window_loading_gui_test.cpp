// Opening real sample files in a real main window: the command-line start,
// reading and smoothing in the background, file tabs and their sessions,
// failures, structures, and the cell and translation edits.
#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <vector>

#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/chrome/file_selection_window.hpp"
#include "vgr_app/documents/workers.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/application_start.hpp"
#include "vgr_app/workspace/document_tabs.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"
#include "vgr_v2/curvature_fields.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/parser.hpp"

namespace vgr_app {
namespace {

// Takes files the whole way through a main window, from `open_path` or the command-line start
// through the reading and smoothing jobs to a tab with its own session, and checks what the model,
// the view and the status line hold afterwards. Work is started through window calls, actions or
// the test access, and `wait_for_job` then turns the event loop until the job slots are empty,
// since results arrive through that loop. A `MessageBoxAnswerer` accepts and records message boxes
// that would otherwise hold up a test. Comparing pointers to surfaces, meshes and tilings tells
// reuse from recomputation.
const QString SAMPLES = VGR_SAMPLES_DIR;

QString sample(const QString& name) { return QDir(SAMPLES).filePath(name); }

// A message box as it was shown, with the status text of that moment.
struct ShownBox {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  QString text;
  QString details;
  // Taken while the box is open, because the failure text in the status line gives way to the
  // earlier file's text once the failed tab closes.
  QString status;
};

// Answers every modal message box while it lives and remembers what it showed.
class MessageBoxAnswerer {
 public:
  // Looks for an active message box every 20 ms. The timer keeps running after the first one, so
  // an unexpected second box appears as an extra entry in `boxes`. The label is read at each box
  // and has to outlive this object.
  explicit MessageBoxAnswerer(const QLabel* status_label) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this, status_label] {
      // The cast gives null when no modal widget is up and also when it is some other dialog,
      // which is then left alone.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      // Recorded before `accept`, because accepting closes the box and lets the code that waits
      // for it go on and change the status text.
      boxes.push_back({box->icon(), box->windowTitle(), box->text(), box->detailedText(),
                       status_label->text()});
      box->accept();
    });
    timer_.start();
  }

  std::vector<ShownBox> boxes;

 private:
  // Being a member, the timer ends with the answerer, and so does the connection whose lambda uses
  // `this`.
  QTimer timer_;
};

class MainWindowLoadingTest : public testing::Test {
 protected:
  // Has to come before a test creates its window: the recent list and the stored layout are read
  // from this folder, and entries from elsewhere would upset the exact comparisons below.
  void SetUp() override {
    ASSERT_TRUE(settings_dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir_.path());
  }

  static void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(10);
    }
  }

  // Waits until the reading or smoothing job has ended, and the safe-thickness
  // search that a smoothing starts.
  static void wait_for_job(MainWindow& window) {
    MainWindowTestAccess t(window);
    // Allows two minutes, since real files are read and smoothed. A fatal failure in a helper
    // returns from the helper only, so after a timeout the calling test runs on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // The pending flag is checked beside the slots, so the wait does not end in the gap
          // where no job exists but a thickness search is still due.
          const WorkspaceJobs& jobs = t.model().jobs;
          return !jobs.pipeline.exists() && !jobs.display_geometry.exists() && !jobs.thickness_limit.exists() &&
                 !t.model().thickness_limit_pending;
        },
        120000));
    // Empty slots do not mean that everything posted has been handled; these extra turns let view
    // updates, boxes and deferred deletions follow.
    settle();
  }

  static void open_and_wait(MainWindow& window, const QString& path) {
    window.open_path(path);
    wait_for_job(window);
  }

  // Returns the full path. The local `QFile` closes on return, so the content is written out
  // before the caller opens the file.
  QString write_file(const QString& name, const QByteArray& content) const {
    const QString path = files_dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }

  // With VGR_SCREENSHOT_DIR set, saves the window for a look by eye.
  static void screenshot(MainWindow& window, const QString& name) {
    const QString directory = qEnvironmentVariable("VGR_SCREENSHOT_DIR");
    // An unset variable also reads as an empty string, so by default no picture is written.
    if (directory.isEmpty()) return;
    QDir().mkpath(directory);
    window.grab().save(QDir(directory).filePath(name + ".png"));
  }

  // The panels switch their controls, not themselves.
  static bool controls_enabled(QWidget* panel) {
    // The first spin box stands for the whole panel. A panel without spin boxes counts as
    // disabled, so a check for enabled controls cannot pass on an empty panel.
    const auto boxes = panel->findChildren<QAbstractSpinBox*>();
    return !boxes.isEmpty() && boxes.front()->isEnabled();
  }

  static int active_index(MainWindow& window) {
    return MainWindowTestAccess(window).ui().document_tabs->tab_bar->currentIndex();
  }

  // Accepts texts such as "Completed in 1.234 s · Stop: reason", with exactly three decimals and a
  // stop reason that is not empty. The anchor at the start rejects the "Structure 1/2 · " prefix
  // that a file with several structures gets.
  static const QRegularExpression& completed_text() {
    static const QRegularExpression pattern("^Completed in \\d+\\.\\d{3} s · Stop: .+$");
    return pattern;
  }

  QTemporaryDir settings_dir_;
  QTemporaryDir files_dir_;
};

TEST_F(MainWindowLoadingTest, CommandLineFileOpensOnTheFirstTurnAndEndsSmoothed) {
  MainWindow window;
  MainWindowTestAccess t(window);
  window.resize(1280, 900);
  // Only queues the opening of the file. The event loop has not turned when this returns, so the
  // checks below find a visible window with no session and no job.
  show_start_face(window, sample("gyroid.lqx").toStdString());
  // The window is on screen before anything is read.
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(t.model().sessions.empty());
  EXPECT_FALSE(t.model().jobs.pipeline.exists());

  // The session is waited for first, because `wait_for_job` would find the slots empty and return
  // before the job had even started.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !t.model().sessions.empty(); }, 5000));
  wait_for_job(window);
  screenshot(window, "command_line_smoothed");

  EXPECT_EQ(window.windowTitle(), "Vugra 3D — gyroid.lqx");
  EXPECT_EQ(t.ui().document_tabs->tab_bar->count(), 1);
  EXPECT_EQ(t.ui().document_tabs->tab_bar->tabText(0), "gyroid.lqx");
  EXPECT_EQ(t.ui().document_tabs->tab_bar->tabToolTip(0), QFileInfo(sample("gyroid.lqx")).canonicalFilePath());
  EXPECT_TRUE(completed_text().match(t.ui().status_label->text()).hasMatch())
      << t.ui().status_label->text().toStdString();
  ASSERT_NE(t.model().live.surface, nullptr);
  ASSERT_NE(t.model().live.smoothed_display_mesh, nullptr);
  // Both layers have been built, although only the smoothed one is switched on; showing the
  // original later needs no new geometry.
  EXPECT_FALSE(t.ui().view->actors(SMOOTHED_LAYER).empty());
  EXPECT_FALSE(t.ui().view->actors(ORIGINAL_LAYER).empty());
  EXPECT_FALSE(t.ui().original_action->isChecked());
  EXPECT_TRUE(t.ui().smoothed_action->isChecked());
  EXPECT_TRUE(t.ui().smoothed_action->isEnabled());
  EXPECT_FALSE(t.ui().progress_bar->isVisible());
  EXPECT_TRUE(t.ui().open_action->isEnabled());
  EXPECT_TRUE(t.ui().document_tabs->isEnabled());
  EXPECT_TRUE(t.ui().close_tab_action->isEnabled());
  EXPECT_EQ(t.recent_files(), QStringList{QFileInfo(sample("gyroid.lqx")).canonicalFilePath()});
  // The view drew the crops that the reading worker prepared.
  const SurfaceEntry& entry = t.model().live.document->entry(0);
  ASSERT_NE(entry.source_tiling, nullptr);
  ASSERT_NE(entry.smoothed_tiling, nullptr);
  // Compares pointers, not contents: the view must hold the very tilings stored in the document
  // entry, which an equal crop made a second time would not satisfy.
  EXPECT_EQ(t.ui().view->tiled_geometry(ORIGINAL_LAYER), entry.source_tiling);
  EXPECT_EQ(t.ui().view->tiled_geometry(SMOOTHED_LAYER), entry.smoothed_tiling);
  // The shown curvatures are the smoothing record's.
  EXPECT_DOUBLE_EQ(*t.model().live.current_absolute_mean_curvature,
                   t.model().live.surface->smoothing_info["final_absolute_mean_curvature"].get<double>());
}

// Opens two files, gives the second a tiling, and switches back and forth. Each tab has to bring
// back its own surface, texts and tiling without a job.
TEST_F(MainWindowLoadingTest, SecondFileOpensInANewTabAndSwitchingReadsNothing) {
  MainWindow window;
  MainWindowTestAccess t(window);
  open_and_wait(window, sample("gyroid.lqx"));
  // Kept for their identity: the same pointers after switching back mean that the file was not
  // read or smoothed again.
  const SurfacePtr first_surface = t.model().live.surface;
  const SurfaceDocumentPtr first_document = t.model().live.document;
  const QString first_status = t.ui().status_label->text();

  window.open_path(sample("schwarz_p.lqx"));
  // While reading: the job's texts and a window that refuses a second job.
  EXPECT_EQ(t.ui().status_label->text(), "Reading schwarz_p.lqx…");
  EXPECT_EQ(window.windowTitle(), "Vugra 3D — schwarz_p.lqx");
  EXPECT_TRUE(t.ui().progress_bar->isVisible());
  EXPECT_FALSE(t.ui().document_tabs->isEnabled());
  EXPECT_FALSE(t.ui().open_action->isEnabled());
  // Closing the file stays possible: it stops the reading.
  EXPECT_TRUE(t.ui().close_tab_action->isEnabled());
  // The live state is emptied as soon as the new file starts, while the first file's surface is
  // held by its session and by `first_surface`.
  EXPECT_EQ(t.model().live.surface, nullptr);
  wait_for_job(window);
  ASSERT_EQ(t.ui().document_tabs->tab_bar->count(), 2);
  EXPECT_EQ(active_index(window), 1);
  const SurfacePtr second_surface = t.model().live.surface;
  const QString second_status = t.ui().status_label->text();
  EXPECT_NE(second_surface, first_surface);

  // A tiling on the second file, to see it come back.
  TranslationState tiled;
  tiled.counts = {2, 1, 1};
  t.loading()._apply_translation(tiled);
  wait_for_job(window);
  const QString tiled_status = t.ui().status_label->text();
  const TiledLayerGeometryPtr tiled_copies = t.ui().view->tiled_geometry(SMOOTHED_LAYER);
  ASSERT_NE(tiled_copies, nullptr);

  // Counts the threads parented to the window, so a tab switch that started such a job would show
  // in the comparison below.
  const int threads_before = window.findChildren<QThread*>().size();
  // The change signal is emitted within this call, so the sessions have been exchanged when it
  // returns and the checks need no wait.
  t.ui().document_tabs->tab_bar->setCurrentIndex(0);
  EXPECT_FALSE(t.model().jobs.pipeline.exists());
  EXPECT_EQ(t.model().live.surface, first_surface);
  EXPECT_EQ(t.model().live.document, first_document);
  EXPECT_EQ(t.ui().status_label->text(), first_status);
  EXPECT_EQ(window.windowTitle(), "Vugra 3D — gyroid.lqx");
  EXPECT_EQ(t.model().live.translation_state, TranslationState{});
  EXPECT_FALSE(t.ui().view->actors(SMOOTHED_LAYER).empty());
  EXPECT_TRUE(t.ui().smoothed_action->isChecked());
  EXPECT_TRUE(controls_enabled(t.ui().cell_panel));

  t.ui().document_tabs->tab_bar->setCurrentIndex(1);
  EXPECT_FALSE(t.model().jobs.pipeline.exists());
  EXPECT_EQ(t.model().live.surface, second_surface);
  EXPECT_EQ(t.ui().status_label->text(), tiled_status);
  EXPECT_EQ(t.model().live.translation_state, tiled);
  EXPECT_EQ(t.ui().translation_panel->state(), tiled);
  // The cropped copies come back with the tab; nothing is cropped again.
  EXPECT_EQ(t.ui().view->tiled_geometry(SMOOTHED_LAYER), tiled_copies);
  // Each row is the origin of one copy, so the number of rows is the number of instances the view
  // has to draw.
  EXPECT_EQ(t.ui().view->translation_instance_count(),
            tiled.cartesian_origins(*t.model().live.current_cell_matrix).rows());
  EXPECT_EQ(window.findChildren<QThread*>().size(), threads_before);
  // Shows that the tiling did change the status text; otherwise the comparison with `tiled_status`
  // above would prove nothing.
  EXPECT_NE(second_status, tiled_status);

  // The same file by another spelling only switches to its tab.
  window.open_path(SAMPLES + "/../samples/./gyroid.lqx");
  EXPECT_FALSE(t.model().jobs.pipeline.exists());
  EXPECT_EQ(t.ui().document_tabs->tab_bar->count(), 2);
  EXPECT_EQ(active_index(window), 0);
  EXPECT_EQ(t.model().live.surface, first_surface);
  screenshot(window, "two_tabs");
}

TEST_F(MainWindowLoadingTest, ClosingTabsPicksTheNeighbourInScreenOrder) {
  MainWindow window;
  MainWindowTestAccess t(window);
  for (const char* name : {"gyroid.lqx", "schwarz_p.lqx", "schwarz_d.lqx", "petrie_coxeter.lqx"}) {
    open_and_wait(window, sample(name));
  }
  DocumentTabStrip* tabs = t.ui().document_tabs;
  // Ids count up from 1 in the order of opening, while the list gives them in screen order. The
  // two part company once a tab is dragged.
  ASSERT_EQ(tabs->session_ids(), (QList<int>{1, 2, 3, 4}));

  // An inactive tab closes without touching the live file.
  const SurfacePtr live = t.model().live.surface;
  const QString live_status = t.ui().status_label->text();
  auto* close_first = qobject_cast<QToolButton*>(tabs->tab_bar->tabButton(0, QTabBar::RightSide));
  ASSERT_NE(close_first, nullptr);
  EXPECT_EQ(close_first->toolTip(), "Close gyroid.lqx");
  close_first->click();
  EXPECT_EQ(tabs->session_ids(), (QList<int>{2, 3, 4}));
  EXPECT_EQ(t.model().active_session_id, 4);
  EXPECT_EQ(t.model().live.surface, live);
  EXPECT_EQ(t.ui().status_label->text(), live_status);
  // The stored session goes together with its tab.
  EXPECT_EQ(t.model().sessions.count(1), 0u);

  // The active middle tab gives way to its right neighbour, in the order on
  // screen after a drag: 3, 2, 4 with 2 active.
  tabs->tab_bar->moveTab(1, 0);
  // Moving index 1 to 0 turns 2, 3, 4 into 3, 2, 4. To the right of 2 there is now 4, while by id
  // it would be 3, so the close below shows which order counts.
  ASSERT_EQ(tabs->session_ids(), (QList<int>{3, 2, 4}));
  tabs->set_current_session(2);
  ASSERT_EQ(t.model().active_session_id, 2);
  t.ui().close_tab_action->trigger();
  EXPECT_EQ(tabs->session_ids(), (QList<int>{3, 4}));
  EXPECT_EQ(t.model().active_session_id, 4);
  EXPECT_EQ(active_index(window), 1);
  EXPECT_EQ(window.windowTitle(), "Vugra 3D — petrie_coxeter.lqx");
  EXPECT_EQ(t.model().live.surface->path, QFileInfo(sample("petrie_coxeter.lqx")).canonicalFilePath().toStdString());

  // The active last tab gives way to the new last one.
  t.sessions()._close_document_session(4);
  // In the order 3, 4 the closed tab had no right neighbour, so the choice falls on the one to its
  // left.
  EXPECT_EQ(tabs->session_ids(), (QList<int>{3}));
  EXPECT_EQ(t.model().active_session_id, 3);
  EXPECT_EQ(t.model().live.surface->path, QFileInfo(sample("schwarz_d.lqx")).canonicalFilePath().toStdString());
  EXPECT_TRUE(t.ui().close_tab_action->isEnabled());

  // The only tab: back to the file selection window.
  t.sessions()._close_current_document();
  EXPECT_TRUE(tabs->session_ids().isEmpty());
  EXPECT_TRUE(t.model().sessions.empty());
  EXPECT_FALSE(t.model().active_session_id.has_value());
  EXPECT_EQ(t.model().live.surface, nullptr);
  EXPECT_EQ(window.windowTitle(), "Vugra 3D — LQX Surface");
  EXPECT_FALSE(t.ui().close_tab_action->isEnabled());
  EXPECT_FALSE(t.ui().fit_action->isEnabled());
  EXPECT_TRUE(t.ui().view->actors(ORIGINAL_LAYER).empty());
  EXPECT_TRUE(t.ui().file_selection_window->isVisible());
  EXPECT_FALSE(window.isVisible());
  t.ui().file_selection_window->hide();
}

TEST_F(MainWindowLoadingTest, AnUnreadableFileShowsTheEngineMessageAndItsTabCloses) {
  // The second line has two numbers where the third has three. The test relies on the parser
  // throwing for this text.
  const QString malformed = write_file("malformed.lqx", "bad: broken 3D surface\n10 10\n90 90 90\n");
  std::string engine_message;
  // Takes the message from the parser itself, so the test checks that the window passes it on
  // unchanged without fixing its wording. If nothing were thrown the string would stay empty, and
  // the assertion after the block would stop the test.
  try {
    vgr_v2::Parser parser(malformed.toStdString());
  } catch (const std::exception& error) {
    engine_message = error.what();
  }
  ASSERT_FALSE(engine_message.empty());

  MainWindow window;

  MainWindowTestAccess t(window);
  open_and_wait(window, sample("gyroid.lqx"));
  const SurfacePtr first = t.model().live.surface;
  const QString first_status = t.ui().status_label->text();
  {
    // The scope ends this answerer before another is created further down; with two polling at
    // once, each might record only some of the boxes.
    MessageBoxAnswerer answerer(t.ui().status_label);
    window.open_path(malformed);
    wait_for_job(window);
    // The box may open after the job slot has emptied, so `wait_for_job` alone does not guarantee
    // that it has been recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.boxes.empty(); }, 5000));
    settle();
    ASSERT_EQ(answerer.boxes.size(), 1u);
    const ShownBox& box = answerer.boxes.front();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, "Vugra 3D error");
    EXPECT_EQ(box.text, QString::fromStdString(engine_message));
    // The details add the exception type and the step to the plain message that the box shows as
    // its text.
    EXPECT_TRUE(box.details.contains("vgr_v2::LQXParseError: " + QString::fromStdString(engine_message)))
        << box.details.toStdString();
    EXPECT_TRUE(box.details.contains("Step: reading the LQX file"));
    EXPECT_EQ(box.status, "LQX processing failed");
  }
  // The failed tab is gone and the file before it is live again, unread.
  EXPECT_EQ(t.ui().document_tabs->session_ids(), (QList<int>{1}));
  EXPECT_EQ(t.model().active_session_id, 1);
  // The same pointer as before the failed open, so the first file came back from its session and
  // not from disk.
  EXPECT_EQ(t.model().live.surface, first);
  EXPECT_EQ(t.ui().status_label->text(), first_status);
  EXPECT_TRUE(window.isVisible());
  // Only a file that was read enters the recent list.
  EXPECT_EQ(t.recent_files(), QStringList{QFileInfo(sample("gyroid.lqx")).canonicalFilePath()});

  // A missing file leaves the loaded one alone.
  const QString missing = files_dir_.filePath("missing.lqx");
  MessageBoxAnswerer answerer(t.ui().status_label);
  window.open_path(missing);
  // Checked without a wait: the missing file is noticed inside `open_path`, and its box has been
  // answered by the time that call returns.
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.boxes[0].title, "Vugra 3D");
  EXPECT_EQ(answerer.boxes[0].text, "File not found:\n" + missing);
  EXPECT_EQ(t.ui().document_tabs->session_ids(), (QList<int>{1}));
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(t.ui().file_selection_window->isVisible());
}

TEST_F(MainWindowLoadingTest, AnUnreadableOnlyFileBringsTheFileSelectionBack) {
  const QString malformed = write_file("malformed.lqx", "bad: broken 3D surface\n10 10\n90 90 90\n");
  MainWindow window;
  MainWindowTestAccess t(window);
  MessageBoxAnswerer answerer(t.ui().status_label);
  window.open_path(malformed);
  wait_for_job(window);
  // With no other session to return to, the failure leads back to the selection window. This
  // happens after the box is answered, so it is waited for separately.
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.ui().file_selection_window->isVisible(); }, 5000));
  EXPECT_EQ(answerer.boxes.size(), 1u);
  EXPECT_TRUE(t.model().sessions.empty());
  EXPECT_FALSE(window.isVisible());
  t.ui().file_selection_window->hide();
}

TEST_F(MainWindowLoadingTest, AnotherStructureIsSmoothedOnceAndShownAgainWithoutAJob) {
  MainWindow window;
  MainWindowTestAccess t(window);
  open_and_wait(window, sample("two_structures.lqx"));
  ASSERT_NE(t.model().live.document, nullptr);
  ASSERT_EQ(t.model().live.document->size(), 2);
  EXPECT_TRUE(t.ui().status_label->text().startsWith("Structure 1/2 · Completed in "))
      << t.ui().status_label->text().toStdString();
  const SurfaceDocumentPtr document = t.model().live.document;

  // The text after reading names the structure count.
  t.loading()._surface_parsed(document, entry_source_mesh(document, 0), 0.1234, 0.5, 2);
  // The time 0.1234 is shown with three decimals as 0.123. The handler is called directly with
  // fixed numbers, because in a real run the final text soon replaces this one.
  EXPECT_EQ(t.ui().status_label->text(), "LQX loaded in 0.123 s; 2 structures loaded. Smoothing…");
  // Delivers the stored smoothing result again, so the window leaves its "Smoothing…" state before
  // the next structure is chosen.
  t.loading()._surface_smoothed(entry_surface(document, 0), *document->entry(0).smoothing_seconds);

  const std::string second_name = document->entry(1).surface.name;
  // Indices count from 0 and the texts from 1, so index 1 is "structure 2". It has not been
  // smoothed yet, so choosing it starts a job, and the tabs and panels stay locked until that job
  // ends.
  t.loading()._select_structure(1);
  EXPECT_TRUE(t.model().jobs.pipeline.exists());
  EXPECT_EQ(t.ui().status_label->text(),
            "Smoothing structure 2: " + QString::fromStdString(second_name) + "…");
  EXPECT_FALSE(t.ui().document_tabs->isEnabled());
  EXPECT_FALSE(controls_enabled(t.ui().translation_panel));
  EXPECT_FALSE(controls_enabled(t.ui().cell_panel));
  wait_for_job(window);
  EXPECT_EQ(t.model().live.document, document);
  EXPECT_EQ(document->active_index(), 1);
  EXPECT_TRUE(document->entry(1).is_smoothed());
  // The live surface points into the document's entry and is not a copy, so what smoothing stores
  // in the entry is what the window shows.
  EXPECT_EQ(t.model().live.surface.get(), &document->entry(1).surface);
  EXPECT_TRUE(t.ui().status_label->text().startsWith("Structure 2/2 · Completed in "));
  EXPECT_FALSE(t.ui().view->actors(SMOOTHED_LAYER).empty());

  // Back to the first: shown at once with its stored time, no job.
  t.loading()._select_structure(0);
  EXPECT_FALSE(t.model().jobs.pipeline.exists());
  EXPECT_EQ(t.model().live.surface.get(), &document->entry(0).surface);
  // The expected text is built from the stored time. A second smoothing would store a new time,
  // though the empty job slot above is the firmer proof that none ran.
  const QString stored = QString::fromStdString(vgr_v2::format_fixed(*document->entry(0).smoothing_seconds, 3));
  // The text follows once the view shows the structure.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return t.ui().status_label->text().startsWith("Structure 1/2 · Completed in " + stored + " s · Stop: ");
  })) << t.ui().status_label->text().toStdString();
  EXPECT_NE(t.model().live.smoothed_display_mesh, nullptr);
  EXPECT_TRUE(controls_enabled(t.ui().cell_panel));
  EXPECT_TRUE(controls_enabled(t.ui().translation_panel));
}

TEST_F(MainWindowLoadingTest, AnObliqueCellRescalesTheCurvatureByTheMeasuredChange) {
  MainWindow window;
  MainWindowTestAccess t(window);
  open_and_wait(window, sample("gyroid.lqx"));
  const double final_mean = t.model().live.surface->smoothing_info["final_absolute_mean_curvature"].get<double>();
  const double final_rms = t.model().live.surface->smoothing_info["final_rms_curvature"].get<double>();
  // Measured in the file's own cell. These are the divisors that turn a later measurement into a
  // relative change.
  const auto [baseline_mean, baseline_rms] = *t.model().live.baseline_curvature_metrics;
  const vgr_v2::CellMatrix file_cell = t.model().live.surface->ocs;
  const MeshPtr file_mesh = t.model().live.smoothed_display_mesh;

  CellGeometryState oblique{{10.0, 11.0, 12.0}, {80.0, 95.0, 105.0}, "mm"};
  t.loading()._apply_cell_geometry(oblique);
  wait_for_job(window);
  EXPECT_EQ(t.ui().status_label->text(), "Unit-cell geometry updated: 10 × 11 × 12 mm");
  ASSERT_NE(t.model().live.smoothed_display_mesh, file_mesh);
  const auto [measured_mean, measured_rms] =
      vgr_v2::curvature_metrics(*t.model().live.smoothed_display_mesh, *t.model().live.current_cell_matrix);
  // The shown value is the recorded final one times the new measurement, divided by the baseline.
  // With a record of 0.20, a baseline of 0.25 and a new measurement of 0.50 it would be 0.20 ×
  // 0.50 / 0.25 = 0.40.
  EXPECT_NEAR(*t.model().live.current_absolute_mean_curvature, final_mean * measured_mean / baseline_mean, 1e-12);
  EXPECT_NEAR(*t.model().live.current_rms_curvature, final_rms * measured_rms / baseline_rms, 1e-12);
  // If the cell change had no effect, the ratio would be 1 and the two checks above would still
  // hold; this rules that out.
  EXPECT_GT(std::abs(*t.model().live.current_absolute_mean_curvature - final_mean), 1e-6 * final_mean);
  // The meshes follow the cell: the same fractional points under the new matrix.
  EXPECT_TRUE(t.model().live.smoothed_display_mesh->vertices.isApprox(
      *t.model().live.smoothed_fractional * *t.model().live.current_cell_matrix));
  EXPECT_EQ(t.model().live.smoothed_display_mesh->point_data.count("absolute_mean_curvature"), 1u);
  screenshot(window, "oblique_cell");

  // Back in the file's cell the shown values are the record's again.
  t.loading()._apply_cell_geometry(
      CellGeometryState{t.model().live.surface->bound_sizes, t.model().live.surface->bound_degrees, "mm"});
  wait_for_job(window);
  EXPECT_TRUE(t.model().live.current_cell_matrix->isApprox(file_cell));
  // In the file's cell the measurement equals the baseline again, so the ratio is 1 and only
  // rounding separates the value from the record.
  EXPECT_NEAR(*t.model().live.current_absolute_mean_curvature, final_mean, 1e-9 * final_mean);
  EXPECT_NEAR(*t.model().live.current_rms_curvature, final_rms, 1e-9 * final_rms);

  // An impossible cell changes nothing.
  MessageBoxAnswerer answerer(t.ui().status_label);
  // A copy by value, so a later change of the live matrix would show up in the comparison.
  const vgr_v2::CellMatrix before = *t.model().live.current_cell_matrix;
  const MeshPtr mesh_before = t.model().live.smoothed_display_mesh;
  // An angle of 190 degrees cannot lie between two cell edges, so these values define no cell.
  t.loading()._apply_cell_geometry(CellGeometryState{{10.0, 10.0, 10.0}, {90.0, 90.0, 190.0}, "mm"});
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Warning);
  EXPECT_EQ(answerer.boxes[0].title, "Invalid unit cell");
  EXPECT_TRUE(answerer.boxes[0].text.startsWith(
      "The entered lengths and angles do not define a valid crystallographic cell.\n\n"));
  // The fixed sentence and its blank line take 77 characters, so a length above 80 means that a
  // reason follows them.
  EXPECT_GT(answerer.boxes[0].text.size(), 80);
  EXPECT_EQ(*t.model().live.current_cell_matrix, before);
  EXPECT_EQ(t.model().live.smoothed_display_mesh, mesh_before);

  // The display unit reaches the view's curvature legend and the status stays.
  const QString status = t.ui().status_label->text();
  t.loading()._display_units_changed("um");
  // Curvature is an inverse length: 1 per mm is 0.001 per µm, so the factor runs opposite to that
  // for lengths.
  EXPECT_DOUBLE_EQ(t.ui().view->curvature_unit_factor(), 0.001);
  EXPECT_EQ(t.ui().view->curvature_unit_symbol(), "µm");
  EXPECT_EQ(t.ui().status_label->text(), status);
}

TEST_F(MainWindowLoadingTest, ATranslationOfThreeByThreeByThreeWithAnOffset) {
  MainWindow window;
  MainWindowTestAccess t(window);
  window.resize(1280, 900);
  window.show();
  open_and_wait(window, sample("schwarz_p.lqx"));

  TranslationState state;
  state.counts = {3, 3, 3};
  state.offset = {0.25, 0.0, -0.1};
  // The tiled copies are cropped on a worker; the window shows the result.
  t.loading()._apply_translation(state);
  // The text and the locked tabs are in place when the call returns, while the cropping still goes
  // on in the background.
  EXPECT_EQ(t.ui().status_label->text(), "Updating the translation preview…");
  EXPECT_FALSE(t.ui().document_tabs->isEnabled());
  wait_for_job(window);
  // The number of copies is taken from the state, because a shifted window can cut through more
  // source cells than the 3 × 3 × 3 = 27 it puts out. Along the first axis it reaches from 0.25 to
  // 3.25 and so touches four cells.
  const std::string copies = vgr_v2::format_count(state.periodic_source_count());
  EXPECT_EQ(t.ui().status_label->text(),
            "Translation preview updated: 3 × 3 × 3 (27 output cells, " + QString::fromStdString(copies) +
                " periodic source copies)");
  const vgr_v2::CellMatrix& matrix = *t.model().live.current_cell_matrix;
  EXPECT_EQ(t.model().live.translation_state, state);
  EXPECT_EQ(t.ui().view->translation_instance_count(), state.cartesian_origins(matrix).rows());
  ASSERT_TRUE(t.ui().view->clip_state().has_value());
  const auto [lower, upper] = state.fractional_bounds();
  for (int axis = 0; axis < 3; ++axis) {
    // The clip box is compared in fractional coordinates, the units in which counts and offset are
    // given, so the cell matrix plays no part here.
    EXPECT_DOUBLE_EQ(t.ui().view->clip_state()->lower[static_cast<std::size_t>(axis)], lower(axis));
    EXPECT_DOUBLE_EQ(t.ui().view->clip_state()->upper[static_cast<std::size_t>(axis)], upper(axis));
  }
  EXPECT_FALSE(t.ui().view->actors(SMOOTHED_LAYER).empty());
  settle();
  screenshot(window, "translation_3x3x3");

  // The panel's own Apply goes the same way.
  TranslationState again = state;
  again.counts = {1, 1, 2};
  // Fills the panel first and then emits what the panel reads back from its controls, so the state
  // has to survive the way in and the way out.
  t.ui().translation_panel->restore_state(again);
  emit t.ui().translation_panel->apply_requested(t.ui().translation_panel->state());
  wait_for_job(window);
  EXPECT_EQ(t.model().live.translation_state, again);
  EXPECT_TRUE(t.ui().status_label->text().startsWith("Translation preview updated: 1 × 1 × 2 (2 output cells, "));
}

// Switching to curvature colouring measures and crops on a worker; the view
// then colours what it was handed, also for a later tiling.
TEST_F(MainWindowLoadingTest, CurvatureColouringIsPreparedOnAWorker) {
  MainWindow window;
  MainWindowTestAccess t(window);
  open_and_wait(window, sample("gyroid.lqx"));
  VisualizationPalette palette = t.ui().view->palette();
  palette.coloring_mode = CURVATURE_COLORING;
  t.loading().apply_palette(palette);
  EXPECT_TRUE(t.model().jobs.display_geometry.exists());
  wait_for_job(window);
  EXPECT_EQ(t.ui().view->palette().coloring_mode, CURVATURE_COLORING);
  ASSERT_NE(t.ui().view->tiled_geometry(SMOOTHED_LAYER), nullptr);
  EXPECT_TRUE(t.ui().view->tiled_geometry(SMOOTHED_LAYER)->curvature);
  ASSERT_NE(t.ui().view->curvature_values(SMOOTHED_LAYER), nullptr);
  // Computes the field afresh from the live mesh and cell, which shows that the values handed to
  // the view belong to the mesh on screen.
  EXPECT_TRUE(t.ui().view->curvature_values(SMOOTHED_LAYER)->isApprox(vgr_v2::absolute_mean_curvature_field(
      *t.model().live.smoothed_display_mesh, *t.model().live.current_cell_matrix)));

  TranslationState tiled;
  tiled.counts = {2, 1, 1};
  tiled.offset = {0.25, 0.0, 0.0};
  t.loading()._apply_translation(tiled);
  wait_for_job(window);
  // The colouring was chosen before this tiling, so the newly cropped copies have to carry
  // curvature values too.
  EXPECT_TRUE(t.ui().view->tiled_geometry(SMOOTHED_LAYER)->curvature);
  EXPECT_GT(t.ui().view->actors(SMOOTHED_LAYER).size(), 1u);  // curvature actors are one per copy
  settle();
  screenshot(window, "curvature_tiled");
}

// Closing while a file is read and smoothed stops the job instead of being
// refused; nothing the stopped job still reports reaches the workspace.
TEST_F(MainWindowLoadingTest, ClosingTheTabOrTheWindowDuringReadingStopsTheJob) {
  MainWindow window;
  MainWindowTestAccess t(window);
  MessageBoxAnswerer answerer(t.ui().status_label);
  window.open_path(sample("large_gyroid.lqx"));
  ASSERT_TRUE(t.model().jobs.pipeline.exists());
  ASSERT_TRUE(t.ui().close_tab_action->isEnabled());
  t.ui().close_tab_action->trigger();
  EXPECT_TRUE(t.model().sessions.empty());
  EXPECT_TRUE(t.ui().file_selection_window->isVisible());
  // The session is gone at once, but its job may still be ending. Waiting here gives late reports
  // the chance to arrive, so the checks below show that none got through.
  wait_for_job(window);
  EXPECT_EQ(t.model().live.surface, nullptr);
  EXPECT_TRUE(t.ui().view->actors(ORIGINAL_LAYER).empty());
  EXPECT_TRUE(t.ui().view->actors(SMOOTHED_LAYER).empty());
  EXPECT_EQ(t.ui().status_label->text(), "Reading large_gyroid.lqx…");  // the last text of the closed file
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_TRUE(t.recent_files().isEmpty());

  // The window closes at once too, and its job has ended when it has.
  window.open_path(sample("large_gyroid.lqx"));
  // Asks for a running thread and not only an occupied slot, because the close has to stop work
  // that is under way.
  ASSERT_TRUE(t.model().jobs.pipeline.is_running());
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(t.model().jobs.pipeline.is_running());
  EXPECT_TRUE(answerer.boxes.empty());
  t.ui().file_selection_window->hide();
}

// Files that parse but whose geometry is degenerate. Where nothing can be
// shown the window reports it in its error box and closes the tab as for an
// unreadable file; a flat surface loads. Either way nothing escapes into Qt
// and the same window opens a good file afterwards.
TEST_F(MainWindowLoadingTest, DegenerateButReadableFilesEndInAMessageAndTheWindowSurvives) {
  const QString fixtures = VGR_WORKSPACE_FIXTURES_DIR;
  const struct {
    const char* name;
    const char* error;  // null: the file loads and smooths
  } cases[] = {
      {"collinear_ring.lqx", "The periodic preview crop does not contain any triangles."},
      {"identical_points.lqx", "The periodic preview crop does not contain any triangles."},
      {"flat_rings.lqx", nullptr},
  };
  // Each case gets a new window and answerer, so boxes and sessions of one file cannot count for
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow window;
    MainWindowTestAccess t(window);
    MessageBoxAnswerer answerer(t.ui().status_label);
    window.open_path(QDir(fixtures).filePath(c.name));
    wait_for_job(window);
    if (c.error != nullptr) {
      // The tab closes only after its box has been answered, so the empty session list marks the
      // end of the whole failure path.
      ASSERT_TRUE(QTest::qWaitFor([&] { return t.model().sessions.empty(); }, 5000));
      ASSERT_EQ(answerer.boxes.size(), 1u);
      const ShownBox& box = answerer.boxes.front();
      EXPECT_EQ(box.icon, QMessageBox::Critical);
      EXPECT_EQ(box.title, "Vugra 3D error");
      EXPECT_EQ(box.text, c.error);
      // The file could be parsed, so the error comes from the later geometry step as
      // `std::invalid_argument` and not as a parse error.
      EXPECT_TRUE(box.details.contains(QString("std::invalid_argument: ") + c.error)) << box.details.toStdString();
      EXPECT_EQ(box.status, "LQX processing failed");
      EXPECT_TRUE(t.ui().file_selection_window->isVisible());
    } else {
      EXPECT_TRUE(answerer.boxes.empty());
      EXPECT_NE(t.model().live.smoothed_display_mesh, nullptr);
      EXPECT_TRUE(completed_text().match(t.ui().status_label->text()).hasMatch());
    }

    // Uses the same window again: a job slot, a locked action or a session left over from the
    // failure would keep this file from loading.
    open_and_wait(window, sample("gyroid.lqx"));
    EXPECT_NE(t.model().live.smoothed_display_mesh, nullptr);
    EXPECT_TRUE(completed_text().match(t.ui().status_label->text()).hasMatch());
    t.ui().file_selection_window->hide();
  }
}

}  // namespace
}  // namespace vgr_app
