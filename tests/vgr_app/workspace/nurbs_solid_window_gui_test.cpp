// NURBS solids in a real main window on the Schwarz P sample: the solid and
// its inversion shown with their CAD patch edges, one part chosen from the
// panel and from the tree, both written as STEP by the export worker and read
// back; the NURBS Surface a solid job fits itself, kept as the base when it
// can be re-placed; and a solid job cancelled from the panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <vtkActor.h>
#include <vtkGlyph3DMapper.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include "tests/vgr_app/workspace/model_tree_rows_lookup.hpp"
#include "tests/vgr_app/workspace/window_test_support.hpp"
#include "vgr_app/cad/solid_export.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/documents/nurbs_jobs.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"

namespace vgr_app {
namespace {

using gui_test::child;
using gui_test::label;
using gui_test::solid_triangles_shown;
using gui_test::boundary_lines_shown;

// Texts of the visible labels and buttons under `root` that do not fit
// into their widgets: a label shorter than its wrapped text, a button
// narrower than its text.
QStringList clipped_texts(QWidget* root) {
  QStringList clipped;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    const bool wraps = label->wordWrap() && label->heightForWidth(label->width()) > label->height();
    if (wraps) clipped << label->text();
  }
  for (QPushButton* button : root->findChildren<QPushButton*>()) {
    if (button->isVisible() && button->width() < button->sizeHint().width()) clipped << button->text();
  }
  return clipped;
}

class NurbsSolidWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(settings_dir_.isValid());
    ASSERT_TRUE(output_dir_.isValid());
    gui_test::keep_settings_in(settings_dir_);
    t_.exports().dialogs.save_file = [this](QWidget*, const QString& title, const QString& suggested,
                                            const QString&) {
      dialogs_ << title + "|" + QFileInfo(suggested).fileName();
      return SaveChoice{save_answer_, {}};
    };
    // Any message box is noted and closed, so a failure cannot hang the test.
    gui_test::close_message_boxes(box_timer_, boxes_);
    window_.resize(1280, 900);
    window_.show();
  }

  void wait_idle() {
    WorkspaceJobs& jobs = t_.model().jobs;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !jobs.pipeline.exists() && !jobs.display_geometry.exists() && !jobs.thickness.exists() &&
                 !jobs.thickness_limit.exists() && !jobs.export_job.exists() && !t_.model().thickness_limit_pending;
        },
        300000));
    for (int i = 0; i < 5; ++i) QTest::qWait(10);
  }

  // Schwarz P in NURBS mode with a 0.5 mm wall.
  void open_in_nurbs_mode() {
    window_.open_path(QDir(VGR_SAMPLES_DIR).filePath("schwarz_p.lqx"));
    wait_idle();
    ASSERT_TRUE(t_.model().live.smoothed_display_mesh);
    t_.ui().work_mode_tabs->setCurrentIndex(1);
    wait_idle();
    ASSERT_EQ(t_.model().work_mode, NURBS_WORK_MODE);
    QTabWidget* tabs = t_.ui().details_tabs;
    for (int i = 0; i < tabs->count(); ++i) {
      if (tabs->tabText(i) == "Solid") tabs->setCurrentIndex(i);
    }
    child<QDoubleSpinBox>(panel(), "thickness_input")->setValue(0.5);
    ASSERT_DOUBLE_EQ(panel()->state().thickness_mm, 0.5);
  }

  void generate() {
    child<QPushButton>(panel(), "generate_button")->click();
    ASSERT_TRUE(t_.model().jobs.thickness.exists());
    wait_idle();
    ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  }

  // Answers the save dialog with `path` and waits for the export job.
  void export_to(const QString& path, const std::function<void()>& command) {
    save_answer_ = path;
    command();
    ASSERT_TRUE(t_.model().jobs.export_job.exists()) << status().toStdString();
    wait_idle();
    ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  }

  void screenshot(const QString& name) {
    const QString directory = qEnvironmentVariable("VGR_SCREENSHOT_DIR");
    if (directory.isEmpty()) return;
    QDir().mkpath(directory);
    QTest::qWait(100);
    window_.grab().save(QDir(directory).filePath(name + ".png"));
    panel()->grab().save(QDir(directory).filePath(name + "_panel.png"));
  }

  ThicknessPanel* panel() { return t_.ui().thickness_panel; }
  WorkModeState& nurbs() { return t_.model().mode_states[NURBS_WORK_MODE]; }
  QString status() { return t_.ui().status_label->text(); }
  QString out(const QString& name) { return QDir(output_dir_.path()).filePath(name); }

  QTemporaryDir settings_dir_, output_dir_;
  QTimer box_timer_;
  QStringList boxes_, dialogs_;
  QString save_answer_;
  MainWindow window_;
  MainWindowTestAccess t_{window_};
};

TEST_F(NurbsSolidWindowTest, SolidAndInversionPartsAreShownAndWrittenAsStep) {
  open_in_nurbs_mode();
  SurfaceView& view = *t_.ui().view;

  // The status bar's progress only moves forward through the job.
  QList<int> shown;
  QObject::connect(t_.ui().progress_bar, &QProgressBar::valueChanged, [&](int value) { shown << value; });
  const auto moved_back = [&] {
    for (qsizetype i = 1; i < shown.size(); ++i) {
      if (shown[i] < shown[i - 1]) return true;
    }
    return false;
  };

  // Without a NURBS Surface yet, the job fits one and keeps it as the mode's.
  generate();
  EXPECT_FALSE(moved_back()) << ::testing::PrintToString(std::vector<int>(shown.begin(), shown.end()));
  EXPECT_GT(shown.size(), 3);
  ASSERT_TRUE(nurbs().solid_mesh && nurbs().solid_cad_model);
  EXPECT_TRUE(status().startsWith("NURBS Surface + Solid generated in ")) << status().toStdString();
  EXPECT_EQ(label(panel(), "result_status_value"), "Ready");
  EXPECT_EQ(label(panel(), "result_representation_value"), "NURBS Surface + Solid");
  EXPECT_EQ(label(panel(), "result_export_value"), "NURBS Solid STEP");
  EXPECT_EQ(label(panel(), "nurbs_status_value"), "Ready");
  ASSERT_TRUE(nurbs().nurbs_surface_cad_model && nurbs().nurbs_surface_mesh);
  EXPECT_EQ(solid_triangles_shown(view), nurbs().solid_display_mesh->face_count());
  EXPECT_EQ(boundary_lines_shown(view),
            static_cast<vtkIdType>(nurbs_solid_patch_boundaries(*nurbs().solid_cad_model).size()));
  EXPECT_GT(boundary_lines_shown(view), 0);
  EXPECT_EQ(t_.ui().solid_action->text(), "NURBS solid");
  // The panel fits the narrow details dock: no text is cut off.
  EXPECT_EQ(clipped_texts(panel()), QStringList()) << "dock width " << panel()->width();
  screenshot("nurbs_solid");

  export_to(out("solid"), [&] { t_.ui().export_stl_action->trigger(); });
  EXPECT_EQ(dialogs_.last(), "Export NURBS Surface + Solid|schwarz_p_nurbs_solid.step");
  const std::vector<double> solid_volumes = step_solid_volumes(out("solid.step").toStdString());
  ASSERT_EQ(solid_volumes.size(), 1u);
  EXPECT_NEAR(solid_volumes[0], nurbs().solid_info["volume_mm3"].get<double>(),
              1e-2 * nurbs().solid_info["volume_mm3"].get<double>());
  EXPECT_TRUE(status().contains("valid NURBS B-Rep; 1 solid; ")) << status().toStdString();

  // The inversion: its CAD parts are the panel's and the tree's parts.
  child<QCheckBox>(panel(), "inversion_check")->setChecked(true);
  generate();
  ASSERT_TRUE(nurbs().solid_cad_model);
  const vgr_v2::Record& info = nurbs().solid_info;
  ASSERT_TRUE(info.value("inversion", false));
  const auto part_count = static_cast<int>(info["components"].size());
  ASSERT_GE(part_count, 2);
  EXPECT_EQ(static_cast<int>(nurbs().solid_components.size()), part_count);
  EXPECT_EQ(label(panel(), "result_material_value"), "Unit cell minus thickened surface");
  auto* parts = child<QComboBox>(panel(), "part_combo");
  ASSERT_EQ(parts->count(), part_count + 1);
  EXPECT_TRUE(parts->itemText(1).startsWith("Part 1 · ")) << parts->itemText(1).toStdString();
  EXPECT_TRUE(parts->itemText(1).endsWith(" CAD faces")) << parts->itemText(1).toStdString();
  EXPECT_EQ(solid_triangles_shown(view), nurbs().solid_display_mesh->face_count());
  const vtkIdType all_edges = boundary_lines_shown(view);
  EXPECT_GT(all_edges, 0);
  screenshot("nurbs_inversion");

  parts->setCurrentIndex(1);
  EXPECT_EQ(status(), "Showing Inversion Part 1");
  EXPECT_EQ(solid_triangles_shown(view), nurbs().solid_component_display_meshes[0]->face_count());
  const vtkIdType part_edges = boundary_lines_shown(view);
  EXPECT_GT(part_edges, 0);
  EXPECT_LT(part_edges, all_edges);
  auto* export_part = child<QPushButton>(panel(), "export_part_button");
  EXPECT_EQ(export_part->text(), "Export selected part STEP…");
  EXPECT_TRUE(export_part->isEnabled());
  EXPECT_EQ(clipped_texts(panel()), QStringList());
  screenshot("nurbs_inversion_part_1_from_panel");

  QTreeWidgetItem* row = find_row(t_.ui().model_tree, "solid_component", 1);
  ASSERT_TRUE(row);
  t_.model_tree()._model_item_activated(row, 0);
  EXPECT_EQ(parts->currentData().toInt(), 1);
  EXPECT_EQ(status(), "Showing Inversion Part 2");
  EXPECT_EQ(solid_triangles_shown(view), nurbs().solid_component_display_meshes[1]->face_count());
  EXPECT_GT(boundary_lines_shown(view), 0);
  screenshot("nurbs_inversion_part_2_from_tree");

  // The selected part alone, then the whole inversion, as STEP.
  export_to(out("part"), [&] { export_part->click(); });
  EXPECT_EQ(dialogs_.last(), "Export Inversion Part 2|schwarz_p_nurbs_inversion_part_2.step");
  const std::vector<double> part_volumes = step_solid_volumes(out("part.step").toStdString());
  ASSERT_EQ(part_volumes.size(), 1u);
  const double part_volume = info["components"][1]["volume_mm3"].get<double>();
  EXPECT_NEAR(part_volumes[0], part_volume, 1e-2 * part_volume);

  export_to(out("inversion"), [&] { t_.ui().export_stl_action->trigger(); });
  const std::vector<double> all_volumes = step_solid_volumes(out("inversion.step").toStdString());
  EXPECT_EQ(static_cast<int>(all_volumes.size()), part_count);
}

// A solid asked for without a NURBS Surface fits one itself. Fitted on the
// canonical arrangement it is the same fit as the NURBS button's and becomes
// the base, which a translation re-places. (A fit over a translation covers
// that window only and is no base; which arrangements are canonical is
// tested with the worker.)
TEST_F(NurbsSolidWindowTest, SurfaceFittedBySolidJobOnTheCanonicalArrangementIsTheBase) {
  open_in_nurbs_mode();
  QSignalSpy fits(&t_.nurbs(), &NurbsModeController::surface_fit_started);
  QSignalSpy transforms(&t_.nurbs(), &NurbsModeController::surface_transform_started);
  QPushButton* button = t_.ui().nurbs_surface_button;
  // An edit's re-placement, when there is one, starts on a later turn of
  // the event loop, once the edit's own job has ended.
  const auto apply_translation = [&](const TranslationState& translation) {
    const qsizetype before = transforms.count();
    emit t_.ui().translation_panel->apply_requested(translation);
    wait_idle();
    static_cast<void>(QTest::qWaitFor([&] { return transforms.count() > before; }, 300));
    wait_idle();
    ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  };

  ASSERT_NO_FATAL_FAILURE(generate());
  ASSERT_TRUE(nurbs().solid_mesh);
  ASSERT_TRUE(nurbs().nurbs_surface_mesh && nurbs().nurbs_surface_cad_model);
  EXPECT_EQ(nurbs().nurbs_canonical_surface_cad_model, nurbs().nurbs_surface_cad_model);
  ASSERT_TRUE(nurbs().nurbs_canonical_cell_matrix);
  EXPECT_TRUE(nurbs().nurbs_canonical_cell_matrix->isApprox(*t_.model().live.current_cell_matrix));
  EXPECT_EQ(button->text(), "Rebuild NURBS surface");
  const auto base = nurbs().nurbs_canonical_surface_cad_model;
  const std::int64_t patches = nurbs_patch_count(*base);

  // A 2 x 1 x 1 translation re-places that base without a new fit.
  TranslationState tiled;
  tiled.counts = {2, 1, 1};
  ASSERT_NO_FATAL_FAILURE(apply_translation(tiled));
  EXPECT_EQ(fits.count(), 0);
  EXPECT_EQ(transforms.count(), 1);
  EXPECT_TRUE(status().startsWith("NURBS Surface updated from stored patch topology: ")) << status().toStdString();
  ASSERT_TRUE(nurbs().nurbs_surface_mesh && nurbs().nurbs_surface_cad_model);
  EXPECT_FALSE(nurbs().solid_mesh);
  EXPECT_EQ(nurbs().nurbs_canonical_surface_cad_model, base);
  EXPECT_GT(nurbs_patch_count(*nurbs().nurbs_surface_cad_model), patches);
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), nurbs().nurbs_surface_mesh->face_count());
}

TEST_F(NurbsSolidWindowTest, CancelledSolidJobBringsBackWhatWasThere) {
  open_in_nurbs_mode();
  SurfaceView& view = *t_.ui().view;
  auto* generate_button = child<QPushButton>(panel(), "generate_button");
  auto* cancel = child<QPushButton>(panel(), "cancel_generation_button");
  EXPECT_FALSE(cancel->isVisibleTo(panel()));

  // A NURBS Surface first; a solid job cancelled halfway leaves it shown.
  t_.ui().nurbs_surface_button->click();
  wait_idle();
  ASSERT_TRUE(nurbs().nurbs_surface_mesh);
  const MeshPtr surface = nurbs().nurbs_surface_mesh;
  generate_button->click();
  ASSERT_TRUE(t_.model().jobs.thickness.exists());
  EXPECT_EQ(solid_triangles_shown(view), surface->face_count());  // what the job builds on
  EXPECT_TRUE(cancel->isVisibleTo(panel()));
  EXPECT_TRUE(cancel->isEnabled());
  EXPECT_FALSE(generate_button->isEnabled());
  QTest::qWait(50);
  EXPECT_EQ(clipped_texts(panel()), QStringList());
  screenshot("nurbs_solid_generating");
  // Well into the CAD offset before the cancel.
  ASSERT_TRUE(QTest::qWaitFor([&] { return t_.ui().progress_bar->value() >= 40; }, 300000));
  cancel->click();
  EXPECT_FALSE(cancel->isEnabled());
  wait_idle();
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(status(), "Solid generation cancelled.");
  EXPECT_FALSE(nurbs().solid_mesh);
  EXPECT_EQ(nurbs().nurbs_surface_mesh, surface);
  EXPECT_EQ(label(panel(), "result_status_value"), "Not generated");
  EXPECT_EQ(label(panel(), "nurbs_status_value"), "Ready");
  EXPECT_EQ(solid_triangles_shown(view), surface->face_count());
  EXPECT_TRUE(t_.ui().solid_action->isChecked());
  EXPECT_FALSE(cancel->isVisibleTo(panel()));
  EXPECT_TRUE(generate_button->isEnabled());
  EXPECT_TRUE(t_.ui().open_action->isEnabled());
  EXPECT_FALSE(t_.ui().progress_bar->isVisible());

  // In Mesh mode: a solid, then a second job cancelled at once. Whatever
  // the job still sends is dropped; the first solid stays, shown.
  t_.ui().work_mode_tabs->setCurrentIndex(0);
  wait_idle();
  WorkModeState& mesh = t_.model().mode_states[MESH_WORK_MODE];
  generate();
  ASSERT_TRUE(mesh.solid_mesh);
  const MeshPtr first = mesh.solid_mesh;
  const vgr_v2::Record first_info = mesh.solid_info;
  child<QDoubleSpinBox>(panel(), "thickness_input")->setValue(0.4);
  generate_button->click();
  ASSERT_TRUE(t_.model().jobs.thickness.exists());
  cancel->click();
  wait_idle();
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(mesh.solid_mesh, first);
  EXPECT_EQ(mesh.solid_info, first_info);
  EXPECT_EQ(label(panel(), "result_status_value"), "Ready");
  EXPECT_EQ(panel()->result_info(), first_info);
  EXPECT_EQ(solid_triangles_shown(view), mesh.solid_display_mesh->face_count());
  EXPECT_TRUE(t_.ui().solid_action->isEnabled());
  EXPECT_EQ(status(), "Solid generation cancelled.");
  for (int i = 0; i < 20; ++i) QTest::qWait(10);
  EXPECT_EQ(mesh.solid_mesh, first);

  // The window is usable: the next job runs to its result.
  generate();
  ASSERT_TRUE(mesh.solid_mesh);
  EXPECT_NE(mesh.solid_mesh, first);
  EXPECT_NEAR(mesh.solid_info["thickness_mm"].get<double>(), 0.4, 1e-9);
}

}  // namespace
}  // namespace vgr_app
