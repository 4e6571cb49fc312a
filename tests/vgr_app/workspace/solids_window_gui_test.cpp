// Solids in a real main window on the samples: the safe limit arriving after
// smoothing, both mesh methods, the work modes and file tabs keeping their
// results, inversion parts from the panel and the tree, what edits of the
// geometry discard, and the numbered safe-thickness requests.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <vtkActor.h>
#include <vtkGlyph3DMapper.h>
#include <vtkPolyData.h>

#include "tests/vgr_app/workspace/model_tree_rows_lookup.hpp"
#include "tests/vgr_app/workspace/window_test_support.hpp"
#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/solids/maximum_safe_thickness.hpp"
#include "vgr_app/solids/print_metrics.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/current_model.hpp"
#include "vgr_app/workspace/document_tabs.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"

namespace vgr_app {
namespace {

using gui_test::child;
using gui_test::label;
using gui_test::solid_triangles_shown;

// Looks names up in the folder that the build gives as VGR_SAMPLES_DIR, so the tests don't depend
// on the working directory.
QString sample(const QString& name) { return QDir(VGR_SAMPLES_DIR).filePath(name); }

// gtest builds a new fixture for each TEST_F, so a test starts with its own window and settings
// folder and inherits no tabs, solids or limits from another test. The helpers drive the real
// widgets and then wait for the background jobs. The tests read the outcome from the model, the
// panel, the tree and the view.
class SolidsWindowTest : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without a usable settings
  // folder.
  void SetUp() override {
    ASSERT_TRUE(settings_dir_.isValid());
    gui_test::keep_settings_in(settings_dir_);
    window_.resize(1280, 900);
    window_.show();
  }

  // Waits until no job of any kind runs any more.
  void wait_idle() {
    WorkspaceJobs& jobs = t_.model().jobs;
    // The pending flag is tested besides the jobs because a limit request can be waiting while an
    // earlier limit job is still being stopped. The wait gives up after two minutes. ASSERT_TRUE
    // then leaves only this helper, so the calling test goes on with the failure recorded.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !jobs.pipeline.exists() && !jobs.display_geometry.exists() && !jobs.thickness.exists() &&
                 !jobs.thickness_limit.exists() && !t_.model().thickness_limit_pending;
        },
        120000));
    // Work queued by a job's end can still be undelivered when the job is gone. Five rounds of
    // event handling, with at least 10 ms of waiting each, let it reach the panel, tree and view
    // before a test reads them.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(10);
    }
  }

  // Returns once loading, smoothing and the safe-limit search have settled, so callers can read
  // the limit straight away.
  void open(const QString& name) {
    window_.open_path(sample(name));
    wait_idle();
  }

  // The job must exist as soon as click() returns. Without that check, a click on a disabled
  // button would start nothing, wait_idle() would return at once, and the cause would be hidden.
  void generate() {
    child<QPushButton>(panel(), "generate_button")->click();
    EXPECT_TRUE(t_.model().jobs.thickness.exists());
    wait_idle();
  }

  ThicknessPanel* panel() { return t_.ui().thickness_panel; }
  // Returns a reference into the live model, so a kept reference shows later changes. After a tab
  // switch, a fresh call reads the state of the file that is now current.
  WorkModeState& mode(const char* key) { return t_.model().mode_states[key]; }

  // With VGR_SCREENSHOT_DIR set, saves the widget for a look by eye.
  static void screenshot(QWidget* widget, const QString& name) {
    const QString directory = qEnvironmentVariable("VGR_SCREENSHOT_DIR");
    // Ordinary runs leave the variable unset and write no files.
    if (directory.isEmpty()) return;
    QDir().mkpath(directory);
    // Gives pending repaints time to run, so the picture shows the state that was just checked.
    QTest::qWait(50);
    widget->grab().save(QDir(directory).filePath(name + ".png"));
  }

  // Members are built in this order and destroyed in reverse. The settings folder therefore
  // outlives the window, and the access object is created from a window that already exists.
  QTemporaryDir settings_dir_;
  MainWindow window_;
  MainWindowTestAccess t_{window_};
};

TEST_F(SolidsWindowTest, SafeLimitSetsTheDefaultAndResultsStayWithTheirModeAndTab) {
  open("schwarz_p.lqx");
  // The limit arrived after smoothing and set the automatic default.
  const auto maximum = panel()->maximum_safe_mm();
  // Fatal, because the next checks dereference the value. It also gives meaning to the comparisons
  // below, where two empty optionals would count as equal.
  ASSERT_TRUE(maximum.has_value());
  EXPECT_EQ(panel()->state().limit_status, "ready");
  EXPECT_NEAR(panel()->state().thickness_mm, _rounded_default_thickness(*maximum), 1e-9);
  EXPECT_TRUE(label(panel(), "limit_note").startsWith("Maximum safe thickness: "));
  // One search serves both work modes, so the mode that is not on screen must hold the same limit.
  for (const char* key : {MESH_WORK_MODE, NURBS_WORK_MODE}) {
    ASSERT_TRUE(mode(key).thickness_state) << key;
    EXPECT_EQ(mode(key).thickness_state->maximum_safe_mm, maximum) << key;
  }
  EXPECT_EQ(mode(NURBS_WORK_MODE).thickness_state->method, "nurbs_surface_solid");
  screenshot(panel(), "thickness_panel_ready");
  EXPECT_EQ(current_model(t_.model()).kind, CurrentModelKind::tiled_surface);

  generate();
  ASSERT_TRUE(mode(MESH_WORK_MODE).solid_mesh);
  // Kept so that later checks can compare the pointer itself. A rebuilt solid with the same number
  // of triangles would not pass as the old one.
  const MeshPtr mesh_solid = mode(MESH_WORK_MODE).solid_mesh;
  EXPECT_TRUE(t_.ui().status_label->text().startsWith("Mesh Solidification generated in "));
  EXPECT_TRUE(t_.ui().status_label->text().endsWith(" triangles; watertight and manifold"));
  EXPECT_EQ(label(panel(), "result_status_value"), "Ready");
  // Equal counts mean the view draws the whole solid and no other solid triangles besides it.
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), mesh_solid->face_count());
  EXPECT_TRUE(t_.ui().solid_action->isChecked());
  EXPECT_FALSE(t_.ui().smoothed_action->isChecked());
  ASSERT_TRUE(find_row(t_.ui().model_tree, "thickness"));
  EXPECT_TRUE(find_row(t_.ui().model_tree, "thickness")->text(0).startsWith("Mesh Solidification\nThickness: "));
  screenshot(&window_, "mesh_solid_in_view");

  // NURBS mode has nothing yet; back in Mesh mode the same solid is shown
  // again without a new job.
  t_.ui().work_mode_tabs->setCurrentIndex(1);
  EXPECT_EQ(t_.model().work_mode, NURBS_WORK_MODE);
  EXPECT_EQ(t_.ui().status_label->text(), "NURBS mode — generate a NURBS Surface to begin");
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), 0);
  EXPECT_EQ(label(panel(), "result_status_value"), "Not generated");
  EXPECT_EQ(child<QPushButton>(panel(), "generate_button")->text(), "Generate NURBS solid");
  EXPECT_FALSE(t_.ui().details_tabs->isTabVisible(FORMULA_TAB_INDEX));
  // Leaving Mesh mode only takes its solid off the view; the stored result must survive.
  EXPECT_EQ(mode(MESH_WORK_MODE).solid_mesh, mesh_solid);
  EXPECT_EQ(current_model(t_.model()).kind, CurrentModelKind::none);  // no NURBS Surface yet
  screenshot(panel(), "thickness_panel_nurbs_mode");
  t_.ui().work_mode_tabs->setCurrentIndex(0);
  // Checked directly after the switch, without waiting, so a job started by the switch would still
  // be running and be caught.
  EXPECT_FALSE(t_.model().jobs.thickness.exists());
  EXPECT_EQ(t_.ui().status_label->text(), "Mesh mode — showing generated solid");
  EXPECT_EQ(mode(MESH_WORK_MODE).solid_mesh, mesh_solid);
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), mesh_solid->face_count());
  EXPECT_EQ(label(panel(), "result_representation_value"), "Mesh Solidification");
  const CurrentModel shown = current_model(t_.model());
  EXPECT_EQ(shown.kind, CurrentModelKind::solid);
  EXPECT_EQ(shown.method_key, "mesh");
  EXPECT_EQ(shown.mesh, mesh_solid);

  // The faceted solid replaces the mode's solid.
  auto* methods = child<QComboBox>(panel(), "method_combo");
  // Picks the method by its key, so the test doesn't depend on the order or wording of the
  // entries.
  methods->setCurrentIndex(methods->findData("faceted"));
  generate();
  const MeshPtr faceted = mode(MESH_WORK_MODE).solid_mesh;
  ASSERT_TRUE(faceted);
  EXPECT_NE(faceted, mesh_solid);
  EXPECT_TRUE(t_.ui().status_label->text().startsWith("Faceted Solid generated in "));
  EXPECT_TRUE(label(panel(), "result_construction_value").startsWith("Automatic grid "));

  // Another file's tab and back: the solid, the method and the limit come back.
  open("petrie_coxeter.lqx");
  // The newly opened file has no solid of its own, and the first file's solid must not stay in the
  // view.
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), 0);
  EXPECT_EQ(label(panel(), "result_status_value"), "Not generated");
  // Index 0 is the file opened first. From here mode() reads that file's restored states again.
  t_.ui().document_tabs->tab_bar->setCurrentIndex(0);
  wait_idle();
  EXPECT_EQ(mode(MESH_WORK_MODE).solid_mesh, faceted);
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), faceted->face_count());
  EXPECT_EQ(label(panel(), "result_representation_value"), "Faceted Solid");
  EXPECT_EQ(panel()->state().method, "faceted");
  EXPECT_EQ(panel()->maximum_safe_mm(), maximum);
}

// Runs one search three ways: cancelled, successful and impossible. Each stage starts from what
// the one before left, so their order matters: the last one needs the solid found by the second to
// show that a failed search leaves it alone.
TEST_F(SolidsWindowTest, ATargetVolumeFractionFindsTheThicknessAndShowsItsSolid) {
  open("schwarz_p.lqx");
  // Each entry is the title and text joined by "|", so one prefix check covers both.
  std::vector<QString> boxes;
  QTimer answerer;
  // A modal message box runs its own event loop and would hold up the test until somebody closed
  // it. Timers still fire inside that loop, so this one records the box and accepts it.
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes.push_back(box->windowTitle() + "|" + box->text());
      box->accept();
    }
  });
  answerer.start(20);
  auto* target = child<QDoubleSpinBox>(panel(), "volume_fraction_input");
  auto* find = child<QPushButton>(panel(), "find_thickness_button");
  auto* cancel = child<QPushButton>(panel(), "cancel_search_button");
  // isVisibleTo() asks whether the button would show if the panel did, so the answer doesn't
  // depend on which details tab is in front.
  ASSERT_TRUE(find->isVisibleTo(panel()));
  ASSERT_TRUE(find->isEnabled());
  const double before = panel()->state().thickness_mm;

  // Cancelled: neither the thickness nor the (absent) solid changes.
  target->setValue(0.2);
  find->click();
  ASSERT_TRUE(t_.model().jobs.thickness.exists());
  EXPECT_TRUE(cancel->isVisibleTo(panel()));
  // While the search runs, Generate is locked, so a second thickness job can't be started from the
  // panel.
  EXPECT_FALSE(child<QPushButton>(panel(), "generate_button")->isEnabled());
  cancel->click();
  wait_idle();
  EXPECT_EQ(panel()->state().thickness_mm, before);
  EXPECT_EQ(mode(MESH_WORK_MODE).solid_mesh, nullptr);
  EXPECT_EQ(label(panel(), "result_status_value"), "Not generated");
  EXPECT_EQ(t_.ui().status_label->text(), "Thickness search cancelled");
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(find->isEnabled());

  // Found: the thickness goes into the input and its solid is the result.
  find->click();
  wait_idle();
  // The streamed text is evaluated only when the assertion fails, which means boxes has an entry,
  // so front() is never called on an empty vector.
  ASSERT_TRUE(boxes.empty()) << boxes.front().toStdString();
  const double found = panel()->state().thickness_mm;
  EXPECT_NEAR(found, 0.856, 0.01);
  ASSERT_NE(mode(MESH_WORK_MODE).solid_mesh, nullptr);
  const vgr_v2::Record& info = mode(MESH_WORK_MODE).solid_info;
  // The input keeps four decimals of the thickness the solid was built at.
  EXPECT_NEAR(info["thickness_mm"].get<double>(), found, 0.5e-4);
  // Accepts 0.199 to 0.201, since the search ends close to the target and not exactly on it.
  EXPECT_NEAR(info["volume_fraction"].get<double>(), 0.2, 0.001);
  EXPECT_EQ(label(panel(), "result_status_value"), "Ready");
  // Stricter than the 0.01 tolerance above, because the shown thickness must begin with 0.856. For
  // example, 0.8564 passes both checks, while 0.8571 passes the tolerance and fails here.
  EXPECT_TRUE(t_.ui().status_label->text().startsWith(
      QString::fromStdString("Volume fraction " + format_volume_fraction(info) + " at 0.856")))
      << t_.ui().status_label->text().toStdString();
  EXPECT_GT(solid_triangles_shown(*t_.ui().view), 0);
  // Exact equality is meant: the mode must store the same number the panel holds, not the
  // unrounded one from the search.
  EXPECT_EQ(mode(MESH_WORK_MODE).thickness_state->thickness_mm, found);
  screenshot(panel(), "thickness_panel_volume_fraction");

  // Out of reach: the search's message; thickness and solid stay.
  const MeshPtr solid = mode(MESH_WORK_MODE).solid_mesh;
  target->setValue(0.95);
  find->click();
  wait_idle();
  // Exactly one box shows that the error is reported once. The check is fatal because boxes[0] is
  // read next.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].startsWith("Thickness error|A volume fraction of 95")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains("out of reach")) << boxes[0].toStdString();
  EXPECT_EQ(panel()->state().thickness_mm, found);
  EXPECT_EQ(mode(MESH_WORK_MODE).solid_mesh, solid);
  EXPECT_EQ(label(panel(), "result_status_value"), "Ready");

  // Other methods do not offer the search.
  auto* methods = child<QComboBox>(panel(), "method_combo");
  methods->setCurrentIndex(methods->findData("faceted"));
  EXPECT_FALSE(find->isVisibleTo(panel()));
}

TEST_F(SolidsWindowTest, InversionPartsAreChosenFromThePanelAndTheTree) {
  open("schwarz_p.lqx");
  child<QCheckBox>(panel(), "inversion_check")->setChecked(true);
  generate();
  const WorkModeState& state = mode(MESH_WORK_MODE);
  ASSERT_TRUE(state.solid_mesh);
  // Two parts are needed because the steps below select components 0 and 1.
  ASSERT_GE(state.solid_components.size(), 2u);
  auto* parts = child<QComboBox>(panel(), "part_combo");
  EXPECT_TRUE(parts->isVisibleTo(panel()));
  // The extra entry is "All parts", so two components give three entries.
  EXPECT_EQ(parts->count(), static_cast<int>(state.solid_components.size()) + 1);
  EXPECT_EQ(parts->itemText(0), "All parts");
  EXPECT_EQ(label(panel(), "result_material_value"), "Unit cell minus thickened surface");

  // The leading entry shifts positions by one: index 1 in the list stands for component 0, which
  // the texts call part 1.
  parts->setCurrentIndex(1);
  EXPECT_EQ(state.selected_solid_component, 0);
  EXPECT_EQ(t_.ui().status_label->text(), "Showing Inversion Part 1");
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), state.solid_components[0]->face_count());
  EXPECT_TRUE(child<QPushButton>(panel(), "export_part_button")->isEnabled());
  screenshot(&window_, "inversion_part_1");

  // A click on the second part's row selects it in the panel too.
  QTreeWidgetItem* row = find_row(t_.ui().model_tree, "solid_component", 1);
  ASSERT_TRUE(row);
  // Calls the tree's handler directly with column 0, which selects the row. Column 1, used further
  // down, removes the solid.
  t_.model_tree()._model_item_activated(row, 0);
  EXPECT_EQ(state.selected_solid_component, 1);
  // Compares the entry's data, which is the component number. The entry's position would be 2
  // here.
  EXPECT_EQ(parts->currentData().toInt(), 1);
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), state.solid_components[1]->face_count());
  // The row is looked up again instead of reusing the earlier pointer, so the check also holds if
  // the selection rebuilt the tree.
  EXPECT_TRUE(find_row(t_.ui().model_tree, "solid_component", 1)->text(0).startsWith("● Part 2\n"));
  EXPECT_EQ(t_.ui().details_tabs->tabText(t_.ui().details_tabs->currentIndex()), "Solid");
  screenshot(panel(), "thickness_panel_inversion_parts");

  // "All parts" shows the whole solid; the tree's reset removes it.
  parts->setCurrentIndex(0);
  EXPECT_EQ(t_.ui().status_label->text(), "Showing all Inversion parts");
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), state.solid_mesh->face_count());
  QTreeWidgetItem* solid_row = find_row(t_.ui().model_tree, "thickness");
  ASSERT_TRUE(solid_row);
  t_.model_tree()._model_item_activated(solid_row, 1);
  EXPECT_FALSE(mode(MESH_WORK_MODE).solid_mesh);
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), 0);
  // With the solid gone, the display must fall back to the smoothed surface and not leave an empty
  // view.
  EXPECT_TRUE(t_.ui().smoothed_action->isChecked());
  EXPECT_EQ(t_.ui().status_label->text(), "Generated solid removed; smoothed surface restored");
  EXPECT_FALSE(find_row(t_.ui().model_tree, "thickness"));
}

// Goes through three edits of growing effect: a translation, an unchanged cell and a changed cell.
// The request number shows whether a new limit was asked for, even after that search has ended.
TEST_F(SolidsWindowTest, GeometryEditsDiscardExactlyWhatTheyInvalidate) {
  open("schwarz_p.lqx");
  generate();
  ASSERT_TRUE(mode(MESH_WORK_MODE).solid_mesh);
  const int limit_request = t_.model().thickness_limit_request_id;
  const double thickness = panel()->state().thickness_mm;

  // A new translation: the solids go, the limit stays (it belongs to the cell).
  TranslationState translation;
  translation.counts = {2, 1, 1};
  // Emits the panel's own signal, so the window reacts as it does to Apply without the test
  // filling in the inputs.
  emit t_.ui().translation_panel->apply_requested(translation);
  wait_idle();
  EXPECT_FALSE(mode(MESH_WORK_MODE).solid_mesh);
  EXPECT_TRUE(mode(MESH_WORK_MODE).thickness_result.is_null());
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), 0);
  // An unchanged number proves that no search was started, which an unchanged limit value alone
  // would not.
  EXPECT_EQ(t_.model().thickness_limit_request_id, limit_request);
  EXPECT_DOUBLE_EQ(panel()->state().thickness_mm, thickness);
  EXPECT_EQ(label(panel(), "result_status_value"), "Not generated");

  // The same cell again keeps the solid and asks for no new limit.
  generate();
  ASSERT_TRUE(mode(MESH_WORK_MODE).solid_mesh);
  // Taking the state from the panel ensures that the next request really repeats the current cell.
  const CellGeometryState cell = t_.ui().cell_panel->state();
  emit t_.ui().cell_panel->apply_requested(cell);
  wait_idle();
  EXPECT_TRUE(mode(MESH_WORK_MODE).solid_mesh);
  EXPECT_EQ(t_.model().thickness_limit_request_id, limit_request);

  // A different cell discards the solid and asks again.
  CellGeometryState stretched = cell;
  // Changes one length only, for example from 10 to 15 mm, which is enough to make it a different
  // cell.
  stretched.lengths_mm[0] *= 1.5;
  emit t_.ui().cell_panel->apply_requested(stretched);
  wait_idle();
  EXPECT_FALSE(mode(MESH_WORK_MODE).solid_mesh);
  EXPECT_GT(t_.model().thickness_limit_request_id, limit_request);
  EXPECT_EQ(panel()->state().limit_status, "ready");
  EXPECT_EQ(mode(NURBS_WORK_MODE).thickness_state->maximum_safe_mm, panel()->maximum_safe_mm());
}

TEST_F(SolidsWindowTest, AnotherStructureDiscardsTheSolidsAndGetsItsOwnLimit) {
  open("two_structures.lqx");
  const auto first_limit = panel()->maximum_safe_mm();
  ASSERT_TRUE(first_limit.has_value());
  generate();
  ASSERT_TRUE(mode(MESH_WORK_MODE).solid_mesh);
  // Remembered to show that the number rises when the structure is chosen, before the new one has
  // been smoothed.
  const int request = t_.model().thickness_limit_request_id;

  QTreeWidgetItem* second = find_row(t_.ui().model_tree, "structure", 1);
  ASSERT_TRUE(second);
  t_.model_tree()._model_item_activated(second, 0);
  // The running limit (none here) is cancelled at once, the solid is gone.
  EXPECT_GT(t_.model().thickness_limit_request_id, request);
  // These checks come before wait_idle() on purpose: the old structure's solid must vanish with
  // the click, not once the new surface is ready.
  EXPECT_FALSE(mode(MESH_WORK_MODE).solid_mesh);
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), 0);
  EXPECT_EQ(label(panel(), "result_status_value"), "Not generated");
  wait_idle();
  EXPECT_EQ(t_.model().live.document->active_index(), 1);
  // Smoothing the new structure asked for its own limit, which set the
  // automatic default again.
  const auto second_limit = panel()->maximum_safe_mm();
  ASSERT_TRUE(second_limit.has_value());
  EXPECT_EQ(panel()->state().limit_status, "ready");
  EXPECT_NEAR(panel()->state().thickness_mm, _rounded_default_thickness(*second_limit), 1e-9);
  EXPECT_EQ(mode(NURBS_WORK_MODE).thickness_state->maximum_safe_mm, second_limit);
  EXPECT_FALSE(find_row(t_.ui().model_tree, "thickness"));
}

// Calls the controller's private steps directly, because answers that arrive late or out of order
// can't be produced reliably by timing. An answer counts only if its number belongs to the request
// still in force.
TEST_F(SolidsWindowTest, SupersededAndCancelledLimitAnswersAreIgnored) {
  open("schwarz_p.lqx");
  const auto maximum = panel()->maximum_safe_mm();
  ASSERT_TRUE(maximum.has_value());
  ThicknessLimitController& limits = t_.thickness_limit();

  // Two quick requests: the first job is asked to stop, only the second answers.
  limits._request_thickness_limit();
  // Read between the two calls, because the second request replaces the number.
  const int first = t_.model().thickness_limit_request_id;
  limits._request_thickness_limit();
  EXPECT_TRUE(t_.model().thickness_limit_pending);
  // An interruption request is only a flag that the thread has to notice, so the first job still
  // exists here and the second request stays pending.
  EXPECT_TRUE(t_.model().jobs.thickness_limit.thread()->isInterruptionRequested());
  const auto stale = std::make_shared<const ThicknessLimitAnswer>(ThicknessLimitAnswer{123.0, {}});
  // Had this answer been taken, the status would have left "calculating" and the panel would hold
  // 123 mm.
  limits._thickness_limit_finished(first, stale);
  EXPECT_EQ(panel()->state().limit_status, "calculating");
  screenshot(panel(), "thickness_panel_calculating");
  wait_idle();
  EXPECT_EQ(panel()->state().limit_status, "ready");
  // The geometry hasn't changed, so the second search must arrive at the limit found on opening.
  EXPECT_EQ(panel()->maximum_safe_mm(), maximum);

  // Cancelled from the panel: the note, the status, and a late answer dropped.
  limits._request_thickness_limit();
  const int cancelled = t_.model().thickness_limit_request_id;
  child<QPushButton>(panel(), "cancel_limit_button")->click();
  EXPECT_EQ(panel()->state().limit_status, "cancelled");
  EXPECT_EQ(t_.ui().status_label->text(), "Safe-thickness calculation cancelled");
  EXPECT_EQ(label(panel(), "limit_note"), "Safe-thickness calculation cancelled.");
  // Success and failure are separate ways in, so both are tried with the cancelled number.
  limits._thickness_limit_finished(cancelled, stale);
  limits._thickness_limit_failed(cancelled, "late");
  EXPECT_EQ(panel()->state().limit_status, "cancelled");
  // Without a known limit there is nothing to hold the thickness to, so the box is disabled.
  // Generating stays possible.
  EXPECT_FALSE(child<QCheckBox>(panel(), "limit_check")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(panel(), "generate_button")->isEnabled());
  wait_idle();
  // Checked again after the stopped job has really ended, since its own last signal must not
  // change the status either.
  EXPECT_EQ(panel()->state().limit_status, "cancelled");
  screenshot(panel(), "thickness_panel_cancelled");

  // "Calculate safe limit" asks again; the box stays unchecked but usable.
  auto* recalculate = child<QPushButton>(panel(), "recalculate_limit_button");
  EXPECT_FALSE(recalculate->isHidden());
  recalculate->click();
  wait_idle();
  EXPECT_EQ(panel()->state().limit_status, "ready");
  EXPECT_TRUE(child<QCheckBox>(panel(), "limit_check")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>(panel(), "limit_check")->isChecked());

  // A failed search: the limit is unavailable and Mesh Solidification gives
  // way to Faceted Solid.
  limits._request_thickness_limit();
  // Reports a failure under the current number while the real search is still running, so unlike
  // the stale answers above it is accepted.
  limits._thickness_limit_failed(t_.model().thickness_limit_request_id, "Mesh offsets intersect at 0.1 mm");
  EXPECT_EQ(panel()->state().limit_status, "unavailable");
  EXPECT_EQ(panel()->state().method, "faceted");
  EXPECT_EQ(label(panel(), "limit_note"),
            "No safe Mesh Solidification thickness was found because the offset layers intersect. Faceted Solid is "
            "selected instead.");
  // The failure reaches the mode that is not on screen too, just as a found limit does.
  EXPECT_EQ(mode(NURBS_WORK_MODE).thickness_state->limit_status, "unavailable");
  screenshot(panel(), "thickness_panel_unavailable");
  // The search started above is still running, so it has to end before the fixture destroys the
  // window.
  wait_idle();
}

}  // namespace
}  // namespace vgr_app
