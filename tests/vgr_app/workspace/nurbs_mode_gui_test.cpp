// NURBS mode in a real main window on a sample: the fit of the NURBS Surface
// shown with its patch boundaries, the surface kept across mode switches, the
// kept base re-placed (not fitted again) after translation and cell edits,
// stale transform answers, and cancelled fits.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkActor.h>
#include <vtkGlyph3DMapper.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include "tests/vgr_app/workspace/window_test_support.hpp"
#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/documents/nurbs_jobs.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/document_tabs.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {
namespace {

using gui_test::solid_triangles_shown;
using gui_test::boundary_lines_shown;

// The smallest sample whose NURBS Surface fits in about a second.
constexpr const char* SAMPLE = "petrie_coxeter.lqx";

class NurbsModeWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(settings_dir_.isValid());
    gui_test::keep_settings_in(settings_dir_);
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
                 !jobs.thickness_limit.exists() && !t_.model().thickness_limit_pending;
        },
        120000));
    // A re-placement asked for by an edit starts on a later turn of the loop.
    for (int i = 0; i < 10; ++i) {
      QTest::qWait(20);
      if (jobs.thickness.exists()) return wait_idle();
    }
  }

  void open(const char* name = SAMPLE) {
    window_.open_path(QDir(VGR_SAMPLES_DIR).filePath(name));
    wait_idle();
    ASSERT_TRUE(t_.model().live.smoothed_display_mesh);
  }

  void select_mode(int index) {
    t_.ui().work_mode_tabs->setCurrentIndex(index);
    wait_idle();
  }

  WorkModeState& nurbs() { return t_.model().mode_states[NURBS_WORK_MODE]; }
  QString status() { return t_.ui().status_label->text(); }

  static void screenshot(SurfaceView& view, const QString& name) {
    const QString directory = qEnvironmentVariable("VGR_SCREENSHOT_DIR");
    if (directory.isEmpty()) return;
    QDir().mkpath(directory);
    QTest::qWait(50);
    view.save_screenshot(QDir(directory).filePath(name + ".png"));
  }

  QTemporaryDir settings_dir_;
  QTimer box_timer_;
  QStringList boxes_;
  MainWindow window_;
  MainWindowTestAccess t_{window_};
};

TEST_F(NurbsModeWindowTest, FittedSurfaceIsKeptAndReplacedWithoutANewFit) {
  open();
  QSignalSpy fits(&t_.nurbs(), &NurbsModeController::surface_fit_started);
  QSignalSpy transforms(&t_.nurbs(), &NurbsModeController::surface_transform_started);
  SurfaceView& view = *t_.ui().view;
  QPushButton* button = t_.ui().nurbs_surface_button;

  select_mode(1);
  EXPECT_EQ(status(), "NURBS mode — generate a NURBS Surface to begin");
  EXPECT_TRUE(button->isVisible());
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->text(), "Generate NURBS surface");
  EXPECT_EQ(transforms.count(), 0);

  button->click();
  EXPECT_TRUE(t_.model().jobs.thickness.exists());
  EXPECT_EQ(button->text(), "Generating NURBS surface…");
  EXPECT_FALSE(button->isEnabled());
  wait_idle();
  ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(fits.count(), 1);
  EXPECT_EQ(transforms.count(), 0);
  ASSERT_TRUE(nurbs().nurbs_surface_mesh && nurbs().nurbs_surface_cad_model);
  ASSERT_TRUE(nurbs().nurbs_canonical_surface_cad_model && nurbs().nurbs_canonical_cell_matrix);
  EXPECT_TRUE(nurbs().nurbs_canonical_cell_matrix->isApprox(*t_.model().live.current_cell_matrix));
  EXPECT_TRUE(nurbs().showing_nurbs_surface);
  const std::int64_t patches = nurbs_patch_count(*nurbs().nurbs_surface_cad_model);
  EXPECT_GT(patches, 0);
  EXPECT_TRUE(status().startsWith("NURBS Surface generated in ")) << status().toStdString();
  EXPECT_TRUE(status().endsWith(QString::fromStdString(vgr_v2::format_count(patches)) + " B-Spline patches"));
  EXPECT_EQ(button->text(), "Rebuild NURBS surface");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(t_.ui().solid_action->text(), "NURBS surface");
  EXPECT_TRUE(t_.ui().solid_action->isChecked());
  EXPECT_FALSE(t_.ui().smoothed_action->isChecked());
  EXPECT_EQ(solid_triangles_shown(view), nurbs().nurbs_surface_mesh->face_count());
  EXPECT_EQ(boundary_lines_shown(view),
            static_cast<vtkIdType>(nurbs_patch_boundaries(*nurbs().nurbs_surface_cad_model).size()));
  EXPECT_GT(boundary_lines_shown(view), patches);
  screenshot(view, "nurbs_surface_canonical");

  // Mesh mode shows its own (nothing generated); back in NURBS mode the same
  // surface and its boundaries return without any job.
  const MeshPtr fitted_mesh = nurbs().nurbs_surface_mesh;
  const auto base = nurbs().nurbs_canonical_surface_cad_model;
  select_mode(0);
  EXPECT_EQ(solid_triangles_shown(view), 0);
  EXPECT_EQ(boundary_lines_shown(view), 0);
  EXPECT_FALSE(t_.model().mode_states[MESH_WORK_MODE].nurbs_surface_mesh);
  select_mode(1);
  EXPECT_EQ(status(), "NURBS mode — showing NURBS Surface");
  EXPECT_EQ(nurbs().nurbs_surface_mesh, fitted_mesh);
  EXPECT_EQ(solid_triangles_shown(view), fitted_mesh->face_count());
  EXPECT_GT(boundary_lines_shown(view), 0);
  EXPECT_EQ(fits.count(), 1);
  EXPECT_EQ(transforms.count(), 0);

  // A 2 x 1 x 1 translation re-places the kept base: more patches, no fit.
  TranslationState translation;
  translation.counts = {2, 1, 1};
  emit t_.ui().translation_panel->apply_requested(translation);
  wait_idle();
  ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(fits.count(), 1);
  EXPECT_EQ(transforms.count(), 1);
  EXPECT_TRUE(status().startsWith("NURBS Surface updated from stored patch topology: ")) << status().toStdString();
  ASSERT_TRUE(nurbs().nurbs_surface_mesh && nurbs().nurbs_surface_cad_model);
  EXPECT_NE(nurbs().nurbs_surface_mesh, fitted_mesh);
  EXPECT_EQ(nurbs().nurbs_canonical_surface_cad_model, base);
  EXPECT_GT(nurbs_patch_count(*nurbs().nurbs_surface_cad_model), patches);
  EXPECT_EQ(solid_triangles_shown(view), nurbs().nurbs_surface_mesh->face_count());
  EXPECT_GT(boundary_lines_shown(view), 0);
  screenshot(view, "nurbs_surface_tiled");

  // A new cell: the base is re-fitted in it by the transform job, and it
  // becomes the base of that cell.
  CellGeometryState stretched = t_.ui().cell_panel->state();
  stretched.lengths_mm[2] *= 1.25;
  emit t_.ui().cell_panel->apply_requested(stretched);
  wait_idle();
  ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(fits.count(), 1);
  EXPECT_EQ(transforms.count(), 2);
  ASSERT_TRUE(nurbs().nurbs_surface_mesh && nurbs().nurbs_canonical_cell_matrix);
  EXPECT_TRUE(nurbs().nurbs_canonical_cell_matrix->isApprox(*t_.model().live.current_cell_matrix));
  EXPECT_NE(nurbs().nurbs_canonical_surface_cad_model, base);
  EXPECT_EQ(nurbs_patch_count(*nurbs().nurbs_canonical_surface_cad_model), patches);

  // Edited in Mesh mode, the base waits; entering NURBS mode re-places it.
  select_mode(0);
  translation.counts = {1, 1, 1};
  emit t_.ui().translation_panel->apply_requested(translation);
  wait_idle();
  EXPECT_EQ(transforms.count(), 2);
  EXPECT_FALSE(nurbs().nurbs_surface_mesh);
  EXPECT_TRUE(nurbs().nurbs_canonical_surface_cad_model);
  select_mode(1);
  EXPECT_EQ(fits.count(), 1);
  EXPECT_EQ(transforms.count(), 3);
  ASSERT_TRUE(nurbs().nurbs_surface_mesh && nurbs().nurbs_surface_cad_model);
  EXPECT_EQ(nurbs_patch_count(*nurbs().nurbs_surface_cad_model), patches);
  EXPECT_GT(boundary_lines_shown(view), 0);

  // An answer to an older request is dropped.
  auto stale = std::make_shared<NurbsSurfaceGeneration>();
  stale->preview = fitted_mesh;
  stale->model = base;
  stale->canonical_model = base;
  stale->request_token =
      QVariantList{t_.model().active_session_id.value_or(0), t_.model().nurbs_transform_request_id - 1};
  const MeshPtr shown = nurbs().nurbs_surface_mesh;
  t_.nurbs()._nurbs_surface_transformed(stale);
  EXPECT_EQ(nurbs().nurbs_surface_mesh, shown);

  // Without a solid, resetting the generated geometry removes the surface
  // and its base.
  t_.solids()._remove_solid();
  EXPECT_FALSE(nurbs().nurbs_surface_mesh);
  EXPECT_FALSE(nurbs().nurbs_canonical_surface_cad_model);
  EXPECT_EQ(solid_triangles_shown(view), 0);
  EXPECT_EQ(boundary_lines_shown(view), 0);
  EXPECT_EQ(button->text(), "Generate NURBS surface");
}

TEST_F(NurbsModeWindowTest, FileTabsKeepTheirSurfaceAndReplaceABaseLeftWithoutOne) {
  open();
  select_mode(1);
  t_.ui().nurbs_surface_button->click();
  wait_idle();
  ASSERT_TRUE(nurbs().nurbs_surface_mesh);
  const MeshPtr fitted = nurbs().nurbs_surface_mesh;
  QSignalSpy fits(&t_.nurbs(), &NurbsModeController::surface_fit_started);
  QSignalSpy transforms(&t_.nurbs(), &NurbsModeController::surface_transform_started);
  SurfaceView& view = *t_.ui().view;
  QTabBar* tabs = t_.ui().document_tabs->tab_bar;

  // Another file opens in Mesh mode with nothing generated; back in the
  // first tab its NURBS mode, surface and patch boundaries return.
  open("schwarz_p.lqx");
  EXPECT_EQ(t_.model().work_mode, MESH_WORK_MODE);
  EXPECT_EQ(boundary_lines_shown(view), 0);
  tabs->setCurrentIndex(0);
  wait_idle();
  EXPECT_EQ(t_.model().work_mode, NURBS_WORK_MODE);
  EXPECT_EQ(nurbs().nurbs_surface_mesh, fitted);
  EXPECT_EQ(solid_triangles_shown(view), fitted->face_count());
  EXPECT_GT(boundary_lines_shown(view), 0);
  EXPECT_EQ(t_.ui().nurbs_surface_button->text(), "Rebuild NURBS surface");

  // A tab left with its base but no surface (a failed re-placement) gets
  // the base re-placed when it is shown again, without a new fit.
  nurbs().nurbs_surface_mesh.reset();
  nurbs().nurbs_surface_cad_model.reset();
  nurbs().showing_nurbs_surface = false;
  tabs->setCurrentIndex(1);
  wait_idle();
  tabs->setCurrentIndex(0);
  wait_idle();
  ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(fits.count(), 0);
  EXPECT_EQ(transforms.count(), 1);
  ASSERT_TRUE(nurbs().nurbs_surface_mesh);
  EXPECT_EQ(nurbs().nurbs_surface_mesh->face_count(), fitted->face_count());
  EXPECT_GT(boundary_lines_shown(view), 0);
}

TEST_F(NurbsModeWindowTest, CancelledFitLeavesNoSurfaceAndFreesTheWindow) {
  open();
  select_mode(1);
  t_.ui().nurbs_surface_button->click();
  ASSERT_TRUE(t_.model().jobs.thickness.exists());
  t_.model().jobs.thickness.thread()->requestInterruption();
  wait_idle();
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_FALSE(nurbs().nurbs_surface_mesh);
  EXPECT_FALSE(nurbs().nurbs_canonical_surface_cad_model);
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), 0);
  EXPECT_FALSE(t_.ui().progress_bar->isVisible());
  EXPECT_TRUE(t_.ui().nurbs_surface_button->isEnabled());
  EXPECT_EQ(t_.ui().nurbs_surface_button->text(), "Generate NURBS surface");
  EXPECT_TRUE(t_.ui().open_action->isEnabled());
}

TEST_F(NurbsModeWindowTest, CancelButtonKeepsThePreviousSurfaceAndAFitAfterwardsWorks) {
  open();
  select_mode(1);
  QPushButton* fit = t_.ui().nurbs_surface_button;
  ThicknessPanel* panel = t_.ui().thickness_panel;
  auto* cancel = panel->findChild<QPushButton*>("cancel_nurbs_surface_button");
  ASSERT_NE(cancel, nullptr);
  EXPECT_FALSE(cancel->isVisibleTo(panel));
  fit->click();
  wait_idle();
  ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  const MeshPtr first = nurbs().nurbs_surface_mesh;
  const auto first_base = nurbs().nurbs_canonical_surface_cad_model;
  ASSERT_TRUE(first && first_base);
  EXPECT_FALSE(cancel->isVisibleTo(panel));

  // A rebuild cancelled at once: the surface from before is back, shown.
  fit->click();
  ASSERT_TRUE(t_.model().jobs.thickness.exists());
  EXPECT_TRUE(cancel->isVisibleTo(panel));
  ASSERT_TRUE(cancel->isEnabled());
  cancel->click();
  EXPECT_FALSE(cancel->isEnabled());
  EXPECT_EQ(status(), "Cancelling NURBS surface generation…");
  wait_idle();
  // Nothing of the cancelled job may arrive later.
  QTest::qWait(300);
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(status(), "NURBS surface generation cancelled.");
  EXPECT_EQ(nurbs().nurbs_surface_mesh, first);
  EXPECT_EQ(nurbs().nurbs_canonical_surface_cad_model, first_base);
  EXPECT_EQ(solid_triangles_shown(*t_.ui().view), first->face_count());
  EXPECT_EQ(panel->findChild<QLabel*>("nurbs_status_value")->text(), "Ready");
  EXPECT_FALSE(cancel->isVisibleTo(panel));
  EXPECT_FALSE(t_.ui().progress_bar->isVisible());
  EXPECT_TRUE(t_.ui().open_action->isEnabled());
  EXPECT_TRUE(fit->isEnabled());
  EXPECT_EQ(fit->text(), "Rebuild NURBS surface");

  // The window is free: a new fit runs to its end.
  fit->click();
  ASSERT_TRUE(t_.model().jobs.thickness.exists());
  EXPECT_TRUE(cancel->isEnabled());
  wait_idle();
  ASSERT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_TRUE(status().startsWith("NURBS Surface generated in ")) << status().toStdString();
  ASSERT_TRUE(nurbs().nurbs_surface_mesh);
  EXPECT_NE(nurbs().nurbs_surface_mesh, first);
  EXPECT_FALSE(cancel->isVisibleTo(panel));
}

}  // namespace
}  // namespace vgr_app
