// The model tree, the Info page and the processing report in a real main
// window on the samples: rows, structure switching, the reset column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "tests/vgr_app/workspace/model_tree_rows_lookup.hpp"
#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/documents/processing_details_dialog.hpp"
#include "vgr_app/workspace/information_page.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"
#include "vgr_app/workspace/model_tree_widget.hpp"
#include "vgr_app/workspace/ring_summary_widget.hpp"
#include "tests/vgr_app/square_surface.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_app {
namespace {

// Drives the model tree, the Info page and the report dialog through the calls and signals a
// user's clicks would cause, then checks the row texts, the labels and the live model behind them.
// Each window test opens a sample, lets the background jobs finish with `wait_for_job`, and only
// then reads results. Item pointers are fetched again after a job because the tree may have been
// rebuilt, whereas the tree widget itself is kept for the whole test. The last three tests build
// one widget directly and need neither a sample nor a job.
QString sample(const QString& name) { return QDir(VGR_SAMPLES_DIR).filePath(name); }

class ModelTreeTest : public testing::Test {
 protected:
  // Runs before the test body, so the settings paths are in place before a window is constructed.
  // `QSettings::setPath` affects only objects created afterwards, and each format has its own
  // path, hence the two calls. An invalid temporary directory is a fatal failure here, which makes
  // gtest skip the body.
  void SetUp() override {
    ASSERT_TRUE(settings_dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir_.path());
  }

  // Returns only when the pipeline and the display geometry are idle together, since an edit may
  // use either of them. `qWaitFor` keeps the event loop running between polls, so results posted
  // to this thread can arrive. The helper returns void because `ASSERT_TRUE` requires it.
  static void wait_for_job(MainWindow& window) {
    MainWindowTestAccess t(window);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !t.model().jobs.pipeline.exists() && !t.model().jobs.display_geometry.exists(); }, 120000));
    // Idle jobs may leave queued events behind; about 50 ms of event processing lets the widgets
    // catch up before they are read.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(10);
    }
  }

  static QString info(MainWindow& window, const std::string& key) {
    return MainWindowTestAccess(window).ui().info_page->info_labels.at(key)->text();
  }

  // With VGR_SCREENSHOT_DIR set, saves the widget for a look by eye.
  static void screenshot(QWidget* widget, const QString& name) {
    const QString directory = qEnvironmentVariable("VGR_SCREENSHOT_DIR");
    // Without the variable, a normal run writes no files and skips the settling delay below.
    if (directory.isEmpty()) return;
    QDir().mkpath(directory);
    QTest::qWait(50);  // the layouts settle first
    widget->grab().save(QDir(directory).filePath(name + ".png"));
  }

  // gtest builds a new fixture for each test, so settings saved by one test do not reach the next.
  // The directory is removed with the fixture, after the windows local to the test body are gone.
  QTemporaryDir settings_dir_;
};

TEST_F(ModelTreeTest, TwoStructuresAreListedAndAClickSwitchesThem) {
  MainWindow window;
  window.resize(1280, 860);
  window.show();
  MainWindowTestAccess t(window);
  window.open_path(sample("two_structures.lqx"));
  wait_for_job(window);
  QTreeWidget* tree = t.ui().model_tree;
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "two_structures.lqx");
  EXPECT_EQ(tree->columnCount(), 2);
  EXPECT_EQ(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  // The lookup index counts from 0, while the number shown in the row counts from 1.
  QTreeWidgetItem* first = find_row(tree, "structure", 0);
  QTreeWidgetItem* second = find_row(tree, "structure", 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->parent()->text(0), "Structures: 2");
  // The dot marks the active structure. Only that one has been smoothed after opening; the other
  // row says so until it is activated.
  EXPECT_TRUE(first->text(0).startsWith("● 1. "));
  EXPECT_TRUE(first->text(0).contains(" smoothed"));
  EXPECT_TRUE(second->text(0).startsWith("2. "));
  EXPECT_TRUE(second->text(0).endsWith(" · not smoothed"));
  EXPECT_GE(first->sizeHint(0).height(), 38);

  // Info page and report of the first structure.
  EXPECT_EQ(info(window, "file"), "two_structures.lqx");
  EXPECT_EQ(info(window, "surface_count"), "2");
  EXPECT_EQ(info(window, "genus"), "3");
  EXPECT_TRUE(info(window, "smoothed").endsWith(" triangles"));
  EXPECT_TRUE(info(window, "absolute_mean_curvature").endsWith(" mm⁻¹"));
  EXPECT_TRUE(info(window, "surface_area").endsWith(" mm²"));
  EXPECT_TRUE(info(window, "specific_surface").endsWith(" mm⁻¹")) << info(window, "specific_surface").toStdString();
  EXPECT_EQ(t.ui().info_page->ring_summary->total_label()->text(), "236 rings");
  EXPECT_TRUE(t.ui().details_button->isEnabled());
  EXPECT_TRUE(t.model().live.processing_report_text.startsWith("LOADING\nLQX parsing: "));
  EXPECT_TRUE(t.model().live.processing_report_text.contains("\nVALIDATION\n"));
  // The Details button opens the report of the active structure.
  QString dialog_title;
  QString dialog_report;
  // Must be queued before the click below, which does not return while the modal dialog is open.
  // The timer then fires inside the dialog's event loop, copies the texts out and rejects the
  // dialog so that the click can return. If no such dialog is active, both strings stay empty and
  // the comparisons after the click fail.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<ProcessingDetailsDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    dialog_title = dialog->findChild<QLabel*>("ProcessingDetailsTitle")->text();
    dialog_report = dialog->report_view()->toPlainText();
    screenshot(dialog, "processing_details_report");
    dialog->reject();
  });
  t.ui().details_button->click();
  EXPECT_EQ(dialog_title, "two_structures.lqx · " + QString::fromStdString(t.model().live.surface->name));
  EXPECT_EQ(dialog_report, t.model().live.processing_report_text);

  // Expands the ring list here so that the check after the structure switch can tell whether the
  // state was kept.
  t.ui().info_page->ring_summary->toggle_button()->click();
  screenshot(&window, "model_tree_two_structures");
  screenshot(t.ui().info_page, "info_page");

  // The second structure is smoothed once, on a click of its row. The row is
  // looked up again: a late safe-thickness answer rebuilds the tree.
  t.model_tree()._model_item_activated(find_row(tree, "structure", 1), 0);
  // Checked before waiting: with no job started, `wait_for_job` would return at once and the old
  // state would be read.
  EXPECT_TRUE(t.model().jobs.pipeline.exists());
  wait_for_job(window);
  EXPECT_EQ(t.model().live.document->active_index(), 1);
  second = find_row(tree, "structure", 1);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->text(0).startsWith("● 2. "));
  EXPECT_TRUE(second->text(0).contains(" smoothed"));
  EXPECT_EQ(info(window, "genus"), "9");
  EXPECT_EQ(t.ui().info_page->ring_summary->total_label()->text(), "368 rings");
  EXPECT_TRUE(t.ui().info_page->ring_summary->expanded());  // survives the new surface

  // Back to the first: no new smoothing.
  t.model_tree()._model_item_activated(find_row(tree, "structure", 0), 0);
  // The first structure is already smoothed, so the switch is complete when the call returns and
  // needs no wait.
  EXPECT_FALSE(t.model().jobs.pipeline.exists());
  EXPECT_EQ(t.model().live.document->active_index(), 0);
  EXPECT_TRUE(find_row(tree, "structure", 0)->text(0).startsWith("● 1. "));

  // Rows that open details tabs.
  const struct {
    const char* kind;
    const char* tab;
  } tabs[] = {{"translation", "Translation"}, {"cell", "Cell"}};
  for (const auto& entry : tabs) {
    t.model_tree()._model_item_activated(find_row(tree, entry.kind), 0);
    EXPECT_EQ(t.ui().details_tabs->tabText(t.ui().details_tabs->currentIndex()), entry.tab);
  }
}

// Each round edits through a panel's signal, waits, checks that the reset is offered, activates
// column 1 and waits again for the original state. Column 0 of the same row would open its details
// tab instead.
TEST_F(ModelTreeTest, ResetColumnFollowsEditsAndUndoesThem) {
  MainWindow window;
  window.resize(1280, 860);
  window.show();
  MainWindowTestAccess t(window);
  window.open_path(sample("gyroid.lqx"));
  wait_for_job(window);
  QTreeWidget* tree = t.ui().model_tree;
  EXPECT_FALSE(find_row(tree, "structure", 0));  // one structure: no structure rows
  QTreeWidgetItem* cell = find_row(tree, "cell");
  ASSERT_TRUE(cell);
  // The unit is joined by a no-break space, so an ordinary space in the expected text would not
  // match.
  EXPECT_EQ(cell->text(0), "Unit cell\n10 × 10 × 10\u00A0mm");
  EXPECT_EQ(cell->data(1, Qt::UserRole).toString(), "cell");
  EXPECT_FALSE(cell->data(1, RESET_POSSIBLE_ROLE).toBool());
  t.model_tree()._model_item_activated(cell, 1);  // nothing to reset: no job
  EXPECT_FALSE(t.model().jobs.pipeline.exists() || t.model().jobs.display_geometry.exists());

  // An oblique cell: the row shows it and its reset becomes possible.
  emit t.ui().cell_panel->apply_requested(CellGeometryState{{10.0, 11.0, 12.0}, {80.0, 95.0, 105.0}, "mm"});
  wait_for_job(window);
  cell = find_row(tree, "cell");
  EXPECT_EQ(cell->text(0), "Unit cell\n10 × 11 × 12\u00A0mm");
  EXPECT_TRUE(cell->data(1, RESET_POSSIBLE_ROLE).toBool());
  screenshot(tree, "model_tree_edited_cell");
  t.model_tree()._model_item_activated(cell, 1);
  wait_for_job(window);
  // The reset returns to the matrix the surface was loaded with; `isApprox` leaves room for
  // rounding.
  EXPECT_TRUE(t.model().live.current_cell_matrix->isApprox(t.model().live.surface->ocs));
  cell = find_row(tree, "cell");
  EXPECT_EQ(cell->text(0), "Unit cell\n10 × 10 × 10\u00A0mm");
  EXPECT_FALSE(cell->data(1, RESET_POSSIBLE_ROLE).toBool());

  // The translation likewise.
  TranslationState tiled;
  // Counts of 2, 1 and 1 multiply to the 2 instances expected in the row.
  tiled.counts = {2, 1, 1};
  emit t.ui().translation_panel->apply_requested(tiled);
  wait_for_job(window);
  QTreeWidgetItem* translation = find_row(tree, "translation");
  ASSERT_TRUE(translation);
  EXPECT_TRUE(translation->text(0).startsWith("Translation\n2 × 1 × 1 · 2 instances"));
  EXPECT_TRUE(translation->data(1, RESET_POSSIBLE_ROLE).toBool());
  t.model_tree()._model_item_activated(translation, 1);
  wait_for_job(window);
  EXPECT_EQ(t.model().live.translation_state, TranslationState{});
  EXPECT_FALSE(find_row(tree, "translation")->data(1, RESET_POSSIBLE_ROLE).toBool());
}

TEST_F(ModelTreeTest, LongFileNameWrapsAndTheRowGrows) {
  ResponsiveTreeWidget tree;
  tree.resize(220, 400);
  tree.show();
  auto* short_item = new QTreeWidgetItem(&tree, QStringList{"short.lqx"});
  auto* long_item = new QTreeWidgetItem(
      &tree, QStringList{"a rather long file name of a framework with several words in it.lqx"});
  // Called after `show()` so that the viewport has its real width, on which the column width and
  // the wrapping depend.
  tree.fit_content_column();
  EXPECT_EQ(short_item->sizeHint(0).height(), 38);
  EXPECT_GT(long_item->sizeHint(0).height(), 38);
  EXPECT_EQ(tree.columnWidth(1), 30);
  // The content column takes the viewport less 32 pixels, 30 of them for the reset column, but at
  // least 40. A viewport of 218 would give 186, and one of 60 would give 40 rather than 28.
  EXPECT_EQ(tree.columnWidth(0), std::max(40, tree.viewport()->width() - 32));
}

TEST_F(ModelTreeTest, DetailsDialogShowsAndCopiesTheReport) {
  const QString report = "LOADING\nLQX parsing: 0.100 s";
  // The empty title makes the dialog fall back to "Current surface".
  ProcessingDetailsDialog dialog("", report);
  EXPECT_EQ(dialog.windowTitle(), "Processing details");
  EXPECT_TRUE(dialog.isModal());
  EXPECT_EQ(dialog.minimumSize(), QSize(420, 340));
  EXPECT_TRUE(dialog.findChild<QLabel*>("ProcessingDetailsTitle")->text() == "Current surface");
  EXPECT_EQ(dialog.report_view()->toPlainText(), report);
  EXPECT_TRUE(dialog.report_view()->isReadOnly());
  EXPECT_EQ(dialog.report_view()->lineWrapMode(), QPlainTextEdit::NoWrap);
  dialog.copy_button()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), report);
  screenshot(&dialog, "processing_details");
}

TEST_F(ModelTreeTest, RingSummaryTogglesAndClears) {
  RingSummaryWidget summary;
  EXPECT_TRUE(summary.isHidden());
  vgr_v2::TPS surface = testing_surfaces::square_surface();
  // Four rings but only three types: the last ring has no entry and is listed by size alone. The
  // two rings of size 6 and type "a" share one label, so the list reads 4, 6a, 12 while the total
  // still counts 4.
  surface.ring_sizes = {4, 6, 6, 12};
  surface.ring_types = {"", "a", "a"};
  summary.set_surface(surface);
  EXPECT_FALSE(summary.isHidden());
  EXPECT_EQ(summary.total_label()->text(), "4 rings");
  EXPECT_TRUE(summary.body()->isHidden());
  EXPECT_EQ(summary.toggle_button()->toolTip(), "Show ring types");
  summary.toggle_button()->click();
  EXPECT_FALSE(summary.body()->isHidden());
  EXPECT_EQ(summary.toggle_button()->arrowType(), Qt::DownArrow);
  EXPECT_EQ(summary.toggle_button()->toolTip(), "Hide ring types");
  QStringList types;
  for (QLabel* label : summary.findChildren<QLabel*>()) {
    // Labels without the `ringType` property yield an invalid variant, which converts to false, so
    // the total and other labels are left out.
    if (label->property("ringType").toBool()) types << label->text();
  }
  EXPECT_EQ(types, (QStringList{"4", "6a", "12"}));
  summary.clear();
  EXPECT_TRUE(summary.isHidden());
  EXPECT_EQ(summary.total_label()->text(), "—");
  // Clearing hides the widget and empties the total but keeps the expanded state, so the next
  // surface opens the way the user left it.
  EXPECT_TRUE(summary.expanded());
}

}  // namespace
}  // namespace vgr_app
