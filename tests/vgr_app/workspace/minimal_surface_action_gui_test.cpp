// "Refine to minimal surface": off by default; turning it on re-smooths the
// shown structure with the refinement (the shown mesh is the refined one and
// the report gains its section), turning it off brings the smoothing back.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"

namespace vgr_app {
namespace {

// Runs one sample through three states of the action in a real main window: as opened, with the
// refinement, and without it again. Each change starts background work, so the helper spins the
// event loop until neither job exists, for up to two minutes, and then gives queued events five
// more short rounds. The shown mesh, the active document entry and the report are read only after
// that wait.
void wait_for_job(MainWindow& window) {
  MainWindowTestAccess t(window);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !t.model().jobs.pipeline.exists() && !t.model().jobs.display_geometry.exists(); }, 120000));
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(10);
  }
}

TEST(MinimalSurfaceAction, TogglingReSmoothsTheShownStructureWithAndWithoutTheRefinement) {
  QTemporaryDir settings_dir;
  ASSERT_TRUE(settings_dir.isValid());
  // This has to come before the window is built, because setPath does not affect QSettings objects
  // that already exist.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.path());
  MainWindow window;
  window.resize(1280, 860);
  window.show();
  MainWindowTestAccess t(window);
  QAction* action = t.ui().minimal_surface_action;
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->isCheckable());
  EXPECT_FALSE(action->isChecked());
  EXPECT_TRUE(t.ui().visualization_menu->actions().contains(action));

  window.open_path(QDir(VGR_SAMPLES_DIR).filePath("schwarz_p.lqx"));
  wait_for_job(window);
  ASSERT_NE(t.model().live.smoothed_display_mesh, nullptr);
  // Kept as the baseline: after switching off, the face count must come back to exactly this
  // number.
  const auto smoothed_faces = t.model().live.smoothed_display_mesh->face_count();
  EXPECT_FALSE(t.model().live.processing_report_text.contains("MINIMAL SURFACE"));

  action->setChecked(true);
  wait_for_job(window);
  const auto& entry = t.model().live.document->active();
  // Fatal on null, since output_faces is read from this record just below.
  ASSERT_FALSE(entry.minimal_surface_info.is_null());
  ASSERT_NE(t.model().live.smoothed_display_mesh, nullptr);
  EXPECT_EQ(t.model().live.smoothed_display_mesh->face_count(),
            entry.minimal_surface_info["output_faces"].get<std::int64_t>());
  // The blank line before and the line break after make this match a section heading, not the
  // words inside a sentence.
  EXPECT_TRUE(t.model().live.processing_report_text.contains("\n\nMINIMAL SURFACE\n"));
  const QString directory = qEnvironmentVariable("VGR_SCREENSHOT_DIR");
  if (!directory.isEmpty()) {
    QDir().mkpath(directory);
    QTest::qWait(100);
    window.grab().save(QDir(directory).filePath("minimal_surface_on.png"));
  }

  action->setChecked(false);
  wait_for_job(window);
  EXPECT_TRUE(t.model().live.document->active().minimal_surface_info.is_null());
  EXPECT_EQ(t.model().live.smoothed_display_mesh->face_count(), smoothed_faces);
  EXPECT_FALSE(t.model().live.processing_report_text.contains("MINIMAL SURFACE"));
}

}  // namespace
}  // namespace vgr_app
