// The export commands in a real main window: the tiled surface, solids and
// inversion parts written by the export workers with their dialogs, names,
// questions and status texts, 3MF beside STL, a refused export, and the PNG
// screenshot of the view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "vgr_app/cad/solid_export.hpp"
#include "vgr_app/documents/three_mf_export.hpp"
#include "vgr_app/workspace/export_controller.hpp"
#include "vgr_app/workspace/export_names.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {
namespace {

const QString SAMPLES = VGR_SAMPLES_DIR;
// The tests compare the recorded dialog calls with this text, so its wording, order and ";;"
// separator must match what the controller passes.
const QString STL_FILTERS = "Binary STL (*.stl);;3D Manufacturing Format (*.3mf)";

// The cube [o, o + s]^3, outward wound.
vgr_v2::TriangleMesh cube(double ox, double s = 1.0) {
  // The bits of i choose the corner: bit 0 is x, bit 1 is y and bit 2 is z. Only x is shifted by
  // ox, so corner 5 of cube(5.0) is (6, 0, 1).
  vgr_v2::Points v(8, 3);
  for (int i = 0; i < 8; ++i) v.row(i) << ox + s * (i & 1), s * ((i >> 1) & 1), s * ((i >> 2) & 1);
  vgr_v2::Indices f(12, 3);
  // Two triangles per face, with normals pointing out. The first, 0 2 1, lies in z = 0 and its
  // normal points to -z. The watertight status and the positive volume expected below depend on
  // this winding.
  f << 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5;
  return vgr_v2::TriangleMesh(v, f);
}

// A missing or unreadable file gives an empty array, so a failed export shows up as a wrong size
// or text in the caller's check.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a real MainWindow with its file dialog and question replaced by recorded answers. Tests set
// the answers, trigger a command, wait until the job is gone from the model, and then compare the
// files, the status text and the recorded strings.
class ExportControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(settings_dir_.isValid());
    ASSERT_TRUE(output_dir_.isValid());
    // The paths must be set before the window is created, since setPath does not affect QSettings
    // objects that already exist. Each test thus starts with empty settings in its own folder and
    // leaves the user's settings alone.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir_.path());
    window_ = std::make_unique<MainWindow>();
    access_ = std::make_unique<MainWindowTestAccess>(*window_);
    // The recorded form is "title|suggested path|filter", which tests split with section('|',
    // ...). An empty save_answer_ stands for a cancelled dialog.
    access_->exports().dialogs.save_file = [this](QWidget*, const QString& title, const QString& suggested,
                                                  const QString& filter) {
      dialogs_.push_back(title + "|" + suggested + "|" + filter);
      return SaveChoice{save_answer_, selected_filter_};
    };
    access_->exports().dialogs.ask_question = [this](QWidget*, const QString& title, const QString& text) {
      questions_.push_back(title + "|" + text);
      return QMessageBox::No;
    };
    // Message boxes are read and closed.
    QObject::connect(&answerer_, &QTimer::timeout, [this] {
      // A modal box runs its own event loop inside the command that opened it, so a timer has to
      // close it; otherwise the test would hang there. Boxes land in boxes_, apart from the
      // questions answered above.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes_.push_back(box->windowTitle() + "|" + box->text());
        box->accept();
      }
    });
    answerer_.start(20);
  }

  // Handles events for up to two minutes until done() holds, then for three short rounds more so
  // that work queued by the job's end can run. A failed ASSERT leaves this helper but not the
  // calling test.
  void wait_until(const std::function<bool()>& done) {
    ASSERT_TRUE(QTest::qWaitFor(done, 120000));
    for (int i = 0; i < 3; ++i) QTest::qWait(10);
  }
  void open(const QString& name) {
    window_->open_path(QDir(SAMPLES).filePath(name));
    // Both jobs have to be gone before a test goes on, as the tests then read the live display
    // mesh or replace the solid in the model.
    wait_until([this] { return !model().jobs.pipeline.exists() && !model().jobs.display_geometry.exists(); });
  }
  // Runs the export command (or `command`) answering the dialog with `path`
  // and waits for its job.
  void run_export(const QString& path, const QString& filter = {}, const std::function<void()>& command = {}) {
    // The answers stay in place after the call, so a later direct trigger() reuses them until a
    // test changes or clears them.
    save_answer_ = path;
    selected_filter_ = filter;
    if (command) {
      command();
    } else {
      access_->ui().export_stl_action->trigger();
    }
    // When the command stops before it starts a job, as after a "No", this condition holds at once
    // and the call returns after the short extra rounds.
    wait_until([this] { return !model().jobs.export_job.exists(); });
  }
  // A mesh solid of two cubes, as an inversion with two parts.
  void set_inversion() {
    // The solid is written straight into the model, so no solidification has to run. The parts are
    // apart: x 0 to 2 with volume 8, and x 5 to 6 with volume 1.
    WorkModeState& mode = model().current_mode();
    mode.solid_components = {std::make_shared<const vgr_v2::TriangleMesh>(cube(0.0, 2.0)),
                             std::make_shared<const vgr_v2::TriangleMesh>(cube(5.0))};
    // The whole mesh holds both parts, 12 + 12 = 24 triangles. Export of the whole counts 24 and
    // export of one part 12, so mesh and components have to agree.
    mode.solid_mesh = std::make_shared<const vgr_v2::TriangleMesh>(
        vgr_v2::concatenate({*mode.solid_components[0], *mode.solid_components[1]}));
    // These two entries steer the export: method_key selects the title and format, and inversion
    // turns the suggested name from mesh_solid into mesh_inversion.
    mode.solid_info = {{"method_key", "mesh"}, {"inversion", true}};
  }

  WorkspaceModel& model() { return access_->model(); }
  QString status() { return access_->ui().status_label->text(); }
  QString out(const QString& name) { return output_dir_.filePath(name); }

  // Members are destroyed in reverse order: the timer first, then the test access, then the window
  // it refers to, and the temporary folders last, after the window that uses them.
  QTemporaryDir settings_dir_, output_dir_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<MainWindowTestAccess> access_;
  std::vector<QString> dialogs_, questions_, boxes_;
  QString save_answer_, selected_filter_;
  QTimer answerer_;
};

TEST_F(ExportControllerTest, TiledSurfaceAsBinaryStlAndAs3mf) {
  open("gyroid.lqx");
  ASSERT_TRUE(access_->ui().export_stl_action->isEnabled());
  // Taken before any export as the reference for the file size and the triangle count in the
  // status text.
  const qint64 faces = model().live.smoothed_display_mesh->faces.rows();

  // Cancelled: nothing written, no folder stored.
  access_->ui().export_stl_action->trigger();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0], "Export current model|" + SAMPLES + "/gyroid_current_model.stl|" + STL_FILTERS);
  EXPECT_FALSE(access_->settings().contains("last_export_directory"));

  // Another extension becomes .stl; the window is busy while the job runs.
  save_answer_ = out("sub/model.txt");
  // The busy state is checked before wait_until handles events and lets the job finish. The folder
  // is expected in the settings already at this point, so it is stored when the job starts, not
  // when it ends.
  access_->ui().export_stl_action->trigger();
  EXPECT_EQ(status(), "Exporting current model from 1 output cells…");
  EXPECT_FALSE(access_->ui().open_action->isEnabled());
  EXPECT_FALSE(access_->ui().export_stl_action->isEnabled());
  EXPECT_FALSE(access_->ui().progress_bar->isHidden());
  EXPECT_EQ(access_->settings().value("last_export_directory").toString(), out("sub"));
  wait_until([this] { return !model().jobs.export_job.exists(); });
  const QString stl = out("sub/model.stl");
  const QByteArray data = contents(stl);
  // A binary STL has an 80-byte header and a 4-byte triangle count, 84 bytes in all, followed by
  // 50 bytes for each triangle.
  ASSERT_GE(data.size(), 84);
  // One cell at the origin: the smoothed cell as cut, every face once.
  EXPECT_EQ(data.size(), 84 + 50 * faces);
  EXPECT_TRUE(data.startsWith("Vugra 3D current periodic model"));
  EXPECT_TRUE(status().startsWith("Exported " + QString::fromStdString(vgr_v2::format_count(faces)) +
                                  " triangles in "))
      << status().toStdString();
  EXPECT_TRUE(status().endsWith(" — " + stl)) << status().toStdString();
  EXPECT_TRUE(access_->ui().open_action->isEnabled());
  EXPECT_TRUE(access_->ui().export_stl_action->isEnabled());
  EXPECT_TRUE(access_->ui().progress_bar->isHidden());
  // The next dialog starts in the stored folder.
  save_answer_.clear();
  // With the answer cleared this dialog is cancelled; just the suggested path is of interest.
  access_->ui().export_stl_action->trigger();
  EXPECT_EQ(dialogs_.back().section('|', 1, 1), out("sub") + "/gyroid_current_model.stl");

  // The 3MF filter: one open surface object over two cells.
  model().live.translation_state.counts = {2, 1, 1};
  // The chosen filter decides the format here, and the name without an extension becomes
  // tiled.3mf.
  run_export(out("tiled"), THREE_MF_FILTER);
  const ThreeMfModel tiled = read_3mf(out("tiled.3mf").toStdString());
  EXPECT_TRUE(tiled.millimetres);
  ASSERT_EQ(tiled.objects.size(), 1u);
  EXPECT_EQ(tiled.objects[0].type, ThreeMfObjectType::surface);
  // Two cells along x must give more faces than the single cell counted at the start.
  EXPECT_GT(tiled.objects[0].mesh.faces.rows(), faces);
  EXPECT_TRUE(status().startsWith("Exported ")) << status().toStdString();

  // A large estimate asks first; No writes nothing and stores nothing.
  access_->settings().remove("last_export_directory");
  // A million cells: each triangle of the single cell adds about 50 MB to the estimate, so the
  // question comes before any tiling is written.
  model().live.translation_state.counts = {100, 100, 100};
  run_export(out("large.stl"));
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_TRUE(questions_[0].startsWith("Large STL export|The current model STL will contain approximately "))
      << questions_[0].toStdString();
  EXPECT_FALSE(QFile::exists(out("large.stl")));
  EXPECT_FALSE(access_->settings().contains("last_export_directory"));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ExportControllerTest, SolidsAndInversionPartsWithTheirDialogsAndFormats) {
  open("schwarz_p.lqx");
  set_inversion();
  run_export(out("whole.txt"));
  // No folder is stored yet, so the dialog starts beside the opened sample. After this export the
  // later dialogs start in the output folder.
  EXPECT_EQ(dialogs_.back(), "Export Mesh Solidification|" + SAMPLES + "/schwarz_p_mesh_inversion.stl|" + STL_FILTERS);
  EXPECT_EQ(contents(out("whole.stl")).size(), 84 + 50 * 24);
  EXPECT_TRUE(status().startsWith("Exported 24 elements in ")) << status().toStdString();
  // 84 + 50 * 24 = 1284 bytes, which is 1.254 KiB and is shown as 1.3 KiB.
  EXPECT_TRUE(status().endsWith(" s (1.3 KiB); watertight Mesh Solidification — " + out("whole.stl")))
      << status().toStdString() << " | " << out("whole.stl").toStdString();

  // The whole solid as 3MF: one object per part.
  run_export(out("whole"), THREE_MF_FILTER);
  const ThreeMfModel whole = read_3mf(out("whole.3mf").toStdString());
  ASSERT_EQ(whole.objects.size(), 2u);
  EXPECT_EQ(whole.objects[1].name, "Mesh Inversion Part 2");
  EXPECT_TRUE(whole.objects[0].manifold_and_oriented);
  EXPECT_TRUE(status().contains("; watertight Mesh Solidification; 2 3MF objects in millimetres — "))
      << status().toStdString();

  // One part, as STL and as 3MF; an index past the parts does nothing.
  ExportController& exports = access_->exports();
  // The argument counts from 0 while titles and file names count from 1, so index 1 is "Part 2".
  run_export(out("part"), {}, [&] { exports._export_solid_component(1); });
  EXPECT_EQ(dialogs_.back(), "Export Inversion Part 2|" + output_dir_.path() + "/schwarz_p_mesh_inversion_part_2.stl|" +
                                 STL_FILTERS);
  EXPECT_EQ(contents(out("part.stl")).size(), 84 + 50 * 12);
  run_export(out("part"), THREE_MF_FILTER, [&] { exports._export_solid_component(0); });
  const ThreeMfModel part = read_3mf(out("part.3mf").toStdString());
  ASSERT_EQ(part.objects.size(), 1u);
  EXPECT_EQ(part.objects[0].name, "Mesh Inversion Part 1");
  // The larger cube has edge 2 and volume 8. The sign shows that the outward winding survived
  // writing and reading; the tolerance leaves room for rounded coordinates.
  EXPECT_NEAR(vgr_v2::signed_volume(part.objects[0].mesh), 8.0, 1e-5);
  const std::size_t dialog_count = dialogs_.size();
  exports._export_solid_component(2);
  EXPECT_EQ(dialogs_.size(), dialog_count);

  // A faceted solid as STEP: an upper-case .STP stays; the file reads back.
  WorkModeState& mode = model().current_mode();
  // Without components the model holds one plain solid again, and the faceted method turns the
  // same command from STL to STEP.
  mode.solid_components.clear();
  mode.solid_mesh = std::make_shared<const vgr_v2::TriangleMesh>(cube(0.0, 2.0));
  mode.solid_info = {{"method_key", "faceted"}, {"inversion", false}};
  run_export(out("solid.STP"));
  EXPECT_EQ(dialogs_.back().section('|', 0, 0), "Export Faceted Solid");
  EXPECT_EQ(dialogs_.back().section('|', 2), "Faceted Solid STEP (*.step *.stp)");
  // Reading the volumes back proves more than the file's existence: one closed solid with the
  // volume of the source cube.
  const std::vector<double> volumes = step_solid_volumes(out("solid.STP").toStdString());
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_NEAR(volumes[0], 8.0, 1e-6);
  EXPECT_TRUE(status().contains("); valid Faceted B-Rep; 1 solid; source mesh 12 triangles — "))
      << status().toStdString();

  // An unknown method: the error box, no dialog.
  mode.solid_info["method_key"] = "sphere";
  const std::size_t before = dialogs_.size();
  // The error box blocks inside trigger() until the timer accepts it, so boxes_ is filled when the
  // call returns.
  access_->ui().export_stl_action->trigger();
  EXPECT_EQ(dialogs_.size(), before);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back(), "Export error|The generated solid type is unknown.");

  // NURBS mode without a midsurface: only the status text.
  model().work_mode = NURBS_WORK_MODE;
  access_->ui().export_stl_action->trigger();
  // Still the count from before the unknown method: neither refused export opened a dialog.
  EXPECT_EQ(dialogs_.size(), before);
  EXPECT_EQ(status(), "Generate a NURBS Surface before exporting NURBS geometry");
}

TEST_F(ExportControllerTest, RefusedExportShowsTheErrorAndKeepsTheOldFile) {
  open("schwarz_p.lqx");
  set_inversion();
  // A read-only folder where it refuses writes (not for a superuser); else
  // a folder that cannot be made because a file has its name.
  const QString folder = out("locked");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString old_file = folder + "/solid.stl";
  {
    QFile file(old_file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old contents");
  }
  // Removing write permission from the folder, not from the file, stops new files from being made
  // in it or renamed over the old one.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  // A superuser passes permission checks, so the effect is tested instead of assumed. If writing
  // is still possible, the target moves below solid.stl, a regular file, and fails with "Not a
  // directory" instead.
  const bool read_only_holds = ::access(folder.toLocal8Bit().constData(), W_OK) != 0;
  const QString target = read_only_holds ? old_file : old_file + "/inside.stl";
  run_export(target);
  // Restored before the first ASSERT that could end the test early, since the temporary folder
  // cannot be removed while this one is read-only.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(status(), "Model export failed");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].startsWith("Model export error|")) << boxes_[0].toStdString();
  EXPECT_TRUE(boxes_[0].contains(read_only_holds ? "Permission denied" : "locked/solid.stl: Not a directory"))
      << boxes_[0].toStdString();
  EXPECT_EQ(contents(old_file), "old contents");
  // Hidden files are listed too, so a partly written temporary file left beside the target would
  // be noticed.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"solid.stl"});
  EXPECT_TRUE(access_->ui().open_action->isEnabled());
}

TEST_F(ExportControllerTest, ScreenshotWritesAPngOfTheView) {
  open("gyroid.lqx");
  window_->resize(900, 640);
  window_->show();
  // The view needs a shown window before it has a picture to save; the extra wait leaves time for
  // drawing.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  QTest::qWait(200);
  access_->settings().setValue("screenshot_directory", out("shots"));  // not a folder yet
  save_answer_ = out("view");
  access_->ui().screenshot_action->trigger();
  ASSERT_FALSE(dialogs_.empty());
  EXPECT_TRUE(dialogs_.back().startsWith("Screenshot|")) << dialogs_.back().toStdString();
  EXPECT_TRUE(dialogs_.back().endsWith("/gyroid_view.png|PNG image (*.png)")) << dialogs_.back().toStdString();
  // A stored folder that does not exist is passed over when the dialog's start folder is chosen.
  EXPECT_FALSE(dialogs_.back().contains("/shots/"));
  const QByteArray png = contents(out("view.png"));
  ASSERT_GT(png.size(), 8);
  EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(status(), "Screenshot saved: " + out("view.png"));
  // With VGR_SCREENSHOT_DIR set, the written PNG for a look by eye.
  if (const QString directory = qEnvironmentVariable("VGR_SCREENSHOT_DIR"); !directory.isEmpty()) {
    QDir().mkpath(directory);
    // QFile::copy does not overwrite, so a picture from an earlier run has to go first.
    QFile::remove(QDir(directory).filePath("export_screenshot.png"));
    QFile::copy(out("view.png"), QDir(directory).filePath("export_screenshot.png"));
    window_->grab().save(QDir(directory).filePath("export_window.png"));
  }
  // The successful save replaced the stored "shots" with the folder of the written file.
  EXPECT_EQ(access_->settings().value("screenshot_directory").toString(), output_dir_.path());
  EXPECT_EQ(QDir(output_dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"view.png"});

  // A target that cannot be written: the error box, the folder unchanged.
  save_answer_ = out("view.png/inside.png");
  access_->ui().screenshot_action->trigger();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].startsWith("Screenshot failed|Could not save the screenshot.\n\n")) << boxes_[0].toStdString();
  EXPECT_EQ(access_->settings().value("screenshot_directory").toString(), output_dir_.path());
}

}  // namespace
}  // namespace vgr_app
