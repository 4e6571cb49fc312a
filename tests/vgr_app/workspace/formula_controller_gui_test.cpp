// The formula commands in a real main window: fitting the shown surface on
// the worker, the report, the Wolfram Language export with its dialog and
// questions, discarding the fit, and each file tab keeping its own fit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "vgr_app/formula/formula_panel.hpp"
#include "vgr_app/workspace/document_tabs.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"

namespace vgr_app {
namespace {

const QString SAMPLES = VGR_SAMPLES_DIR;

// Runs a real MainWindow whose save dialog and poor-fit question are answered from members. Fits
// run as jobs of the window, so tests wait on the model's jobs and then compare the model, the
// panel and the status text.
class FormulaControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(settings_dir_.isValid());
    ASSERT_TRUE(output_dir_.isValid());
    // Has to come before the window is created, because existing QSettings objects keep their old
    // path. The tests for an unset export folder rely on these empty settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir_.path());
    window_ = std::make_unique<MainWindow>();
    access_ = std::make_unique<MainWindowTestAccess>(*window_);
    // Dialogs answer from the test.
    access_->formula().dialogs.save_file = [this](QWidget*, const QString& title, const QString& suggested,
                                                  const QString& filter) {
      dialogs_.push_back(title + "|" + suggested + "|" + filter);
      return save_answer_;
    };
    // The default answer is "No", so a test has to allow a poor export on purpose. The text is
    // recorded in either case.
    access_->formula().dialogs.ask_poor_fit = [this](QWidget*, const QString& title, const QString& text) {
      questions_.push_back(title + "|" + text);
      return poor_fit_answer_;
    };
  }

  void wait_until(const std::function<bool()>& done) {
    ASSERT_TRUE(QTest::qWaitFor(done, 120000));
    for (int i = 0; i < 3; ++i) QTest::qWait(10);
  }
  void open(const QString& name) {
    window_->open_path(QDir(SAMPLES).filePath(name));
    wait_until([this] { return !model().jobs.pipeline.exists() && !model().jobs.display_geometry.exists(); });
  }
  // The detail is chosen before the click because changing it discards a fit. The job must exist
  // right after the click; wait_until then handles the events that end it. Index 0 is the
  // "compact" quality.
  void fit(int quality_index) {
    panel()->findChild<QComboBox*>("quality_combo")->setCurrentIndex(quality_index);
    QTest::mouseClick(button("fit_button"), Qt::LeftButton);
    EXPECT_TRUE(model().jobs.formula.exists());
    wait_until([this] { return !model().jobs.formula.exists(); });
  }

  WorkspaceModel& model() { return access_->model(); }
  FormulaPanel* panel() { return access_->ui().formula_panel; }
  // Widgets are found by object name. A renamed one gives a null pointer here, and the caller
  // would crash instead of failing a check.
  QPushButton* button(const char* name) { return panel()->findChild<QPushButton*>(name); }
  QString panel_text(const char* name) { return panel()->findChild<QLabel*>(name)->text(); }
  QString status() { return access_->ui().status_label->text(); }

  QTemporaryDir settings_dir_, output_dir_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<MainWindowTestAccess> access_;
  std::vector<QString> dialogs_, questions_;
  QString save_answer_;
  QMessageBox::StandardButton poor_fit_answer_ = QMessageBox::No;
};

TEST_F(FormulaControllerTest, FitOnTheWorkerThenExportTheWolframFile) {
  open("gyroid.lqx");
  EXPECT_TRUE(button("fit_button")->isEnabled());
  EXPECT_EQ(panel_text("status_value"), "Not fitted");
  fit(0);
  ASSERT_NE(model().formula_model, nullptr);
  // The panel and the workspace share one model object; the pointers are compared, not the values.
  EXPECT_EQ(panel()->model(), model().formula_model);
  EXPECT_EQ(model().formula_model->quality, "compact");
  EXPECT_EQ(model().formula_model->source_name, "gyroid.lqx");
  EXPECT_EQ(panel_text("status_value"), "Good fit");
  EXPECT_TRUE(status().startsWith("Periodic Fourier formula fitted in ")) << status().toStdString();
  EXPECT_TRUE(status().contains(" s: RMS error ")) << status().toStdString();
  EXPECT_TRUE(access_->ui().open_action->isEnabled());
  EXPECT_TRUE(button("export_button")->isEnabled());
  // With VGR_SCREENSHOT_DIR set, the fitted Formula page for a look by eye.
  if (const QString directory = qEnvironmentVariable("VGR_SCREENSHOT_DIR"); !directory.isEmpty()) {
    // The page is selected and the window shown before the grab, so that the picture has the
    // Formula page laid out and drawn.
    access_->ui().details_tabs->setCurrentIndex(FORMULA_TAB_INDEX);
    window_->resize(1280, 900);
    window_->show();
    QTest::qWait(300);
    QDir().mkpath(directory);
    window_->grab().save(QDir(directory).filePath("formula_fitted.png"));
  }

  // A cancelled dialog writes nothing and stores no folder.
  QTest::mouseClick(button("export_button"), Qt::LeftButton);
  // save_answer_ is still empty, which the export takes as a cancelled dialog.
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0], "Export Wolfram Language formula|" + SAMPLES + "/gyroid_fourier.wl|Wolfram Language (*.wl)");
  EXPECT_FALSE(access_->settings().contains("formula_export_directory"));

  // A name without extension gets ".wl"; the check box adds the mesh.
  panel()->findChild<QCheckBox*>("reference_mesh_check")->setChecked(true);
  // The folder "sub" does not exist yet, so the export also has to create it.
  save_answer_ = output_dir_.filePath("sub/formula");
  QTest::mouseClick(button("export_button"), Qt::LeftButton);
  const QString written = output_dir_.filePath("sub/formula.wl");
  ASSERT_TRUE(QFile::exists(written));
  QFile file(written);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  // This part of the file comes from the check box set above.
  EXPECT_TRUE(text.contains("\"ReferenceFaces\" -> {{"));
  EXPECT_TRUE(text.contains("\"Quality\" -> \"Compact\""));
  EXPECT_TRUE(status().startsWith("Wolfram Language formula exported (")) << status().toStdString();
  EXPECT_TRUE(status().endsWith("): " + written)) << status().toStdString();
  EXPECT_EQ(access_->settings().value("formula_export_directory").toString(), output_dir_.filePath("sub"));
  // The next dialog starts there.
  save_answer_.clear();
  QTest::mouseClick(button("export_button"), Qt::LeftButton);
  EXPECT_EQ(dialogs_.back().section('|', 1, 1), output_dir_.filePath("sub") + "/gyroid_fourier.wl");
  // A good fit goes to the file dialog without the poor-fit question.
  EXPECT_TRUE(questions_.empty());

  // Another formula detail discards the fit.
  panel()->findChild<QComboBox*>("quality_combo")->setCurrentIndex(2);
  EXPECT_EQ(model().formula_model, nullptr);
  EXPECT_EQ(panel_text("status_value"), "Formula detail changed — fit again");
  EXPECT_FALSE(button("export_button")->isEnabled());
}

TEST_F(FormulaControllerTest, PoorFitAsksFirstAndFailuresShowTheErrorBox) {
  open("petrie_coxeter.lqx");
  // The model is made by hand so that the test does not depend on how well a real fit turns out.
  // The two coefficient vectors need as many entries as there are wave vectors, 62 here, and the
  // median normal alignment is set to a low 0.5.
  auto poor = std::make_shared<FourierFormulaModel>();
  poor->wave_vectors = _wave_vectors(2);
  poor->cosine_coefficients = Eigen::VectorXd::Zero(62);
  poor->sine_coefficients = Eigen::VectorXd::Zero(62);
  poor->cell_matrix = vgr_v2::CellMatrix::Identity();
  poor->median_normal_alignment = 0.5;
  // One object is shared by model and panel and changed between the clicks. With "detailed" there
  // is no finer choice to suggest, so the question says so; with "balanced" it advises Detailed.
  for (const char* quality : {"detailed", "balanced"}) {
    poor->quality = quality;
    model().formula_model = poor;
    panel()->set_result(poor);
    QTest::mouseClick(button("export_button"), Qt::LeftButton);
  }
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[0],
            "Poor formula fit|The current Fourier formula does not approximate this surface reliably. Even Detailed "
            "fitting is outside the reliability limits for this surface.\n\nExport the current poor fit anyway?");
  EXPECT_TRUE(questions_[1].contains("reliably. Select Detailed and fit the formula again.\n\n"));
  EXPECT_TRUE(dialogs_.empty());  // "No" stops before the dialog
  // The same poor model, now allowed by the answer, goes on to the file dialog and is written.
  poor_fit_answer_ = QMessageBox::Yes;
  save_answer_ = output_dir_.filePath("poor.wl");
  QTest::mouseClick(button("export_button"), Qt::LeftButton);
  EXPECT_TRUE(QFile::exists(save_answer_));

  // A failed write and a failed fit end in their error boxes.
  std::vector<QString> boxes;
  // Error boxes are modal and block the code that opens them, so the timer reads and accepts them
  // from inside their event loop. It is declared after boxes, which its lambda refers to, and is
  // therefore destroyed first.
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes.push_back(box->windowTitle() + "|" + box->text() + "|" + box->detailedText());
      box->accept();
    }
  });
  answerer.start(20);
  save_answer_ = output_dir_.filePath("poor.wl/inside.wl");  // below a file: no folder can be made
  QTest::mouseClick(button("export_button"), Qt::LeftButton);
  // The failure handler is called directly, since a real fit would not fail on demand. Its second
  // argument appears as the detailed text of the box.
  access_->formula()._formula_failed("", "the trace");
  // Both calls returned after their box was closed, so the two texts are here without a further
  // wait, in the order of the calls.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].startsWith("Formula export failed|Could not save the Wolfram Language file.\n\n"));
  EXPECT_EQ(boxes[1], "Formula fitting error|Could not fit the periodic Fourier formula.|the trace");
  EXPECT_EQ(status(), "Formula fitting failed");
  EXPECT_EQ(panel_text("status_value"), "Fit failed");
  EXPECT_EQ(panel()->model(), poor);  // the earlier model stays exportable
}

TEST_F(FormulaControllerTest, EachFileTabKeepsItsOwnFit) {
  open("gyroid.lqx");
  fit(0);
  // Holding the shared pointer keeps the first model alive while the second file is fitted, so a
  // different address really means a different model.
  const FormulaModelPtr first = model().formula_model;
  open("schwarz_p.lqx");
  // The second file opens in its own tab and starts without a fit, although the first tab has one.
  EXPECT_EQ(panel_text("status_value"), "Not fitted");
  fit(0);
  const FormulaModelPtr second = model().formula_model;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);

  DocumentTabStrip* tabs = access_->ui().document_tabs;
  tabs->tab_bar->setCurrentIndex(0);
  // The tab's session may come back through later events, so the test waits until the panel shows
  // the first model before it checks the rest.
  wait_until([this, first] { return panel()->model() == first; });
  EXPECT_EQ(model().formula_model, first);
  EXPECT_TRUE(button("export_button")->isEnabled());
  tabs->tab_bar->setCurrentIndex(1);
  wait_until([this, second] { return panel()->model() == second; });
  EXPECT_EQ(panel_text("status_value"), "Good fit");
}

}  // namespace
}  // namespace vgr_app
