// The formula panel: its requests, the enabled states of its controls, the
// report of a shown model with its coloured verdict, and restoring a tab's
// state without signals.
#include "vgr_app/formula/formula_panel.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "vgr_app/chrome/ui_cards.hpp"

namespace vgr_app {
namespace {

// A shown model of the balanced profile; the errors give the verdict.
FormulaModelPtr model_of(const char* quality, double rms_mm, double alignment) {
  // No fit runs here; the fields hold what a finished order 3 fit would report, so the panel's
  // texts and verdict can be checked against fixed numbers.
  auto model = std::make_shared<FourierFormulaModel>();
  model->wave_vectors = _wave_vectors(3);
  model->maximum_order = 3;
  // One constant plus a cosine and a sine for each of the 171 wave vectors: 1 + 2 * 171 = 343. It
  // is set by hand, so it has to change together with the order.
  model->coefficient_count = 343;
  model->quality = quality;
  // The verdict divides the errors by the shortest cell vector, here 10 mm, so an RMS of 0.08 mm
  // counts as 0.008.
  model->cell_matrix = vgr_v2::CellMatrix::Identity() * 10.0;
  model->rms_error_mm = rms_mm;
  model->maximum_error_mm = 0.1;
  model->median_normal_alignment = alignment;
  model->elapsed_seconds = 1.23456;
  return model;
}

// Each test gets a fresh panel with three spies that count its signals from construction on. The
// helpers reach the controls by object name, as the panel offers no accessors for them here.
class FormulaPanelTest : public testing::Test {
 protected:
  FormulaPanelTest()
      : fit_spy_(&panel_, &FormulaPanel::fit_requested),
        export_spy_(&panel_, &FormulaPanel::export_requested),
        changed_spy_(&panel_, &FormulaPanel::fit_settings_changed) {}

  // findChild matches both the type and the object name and returns null when either differs. The
  // helpers use the result directly, so the names here must stay in step with those set in the
  // panel.
  QComboBox* combo() { return panel_.findChild<QComboBox*>("quality_combo"); }
  QCheckBox* check() { return panel_.findChild<QCheckBox*>("reference_mesh_check"); }
  QLabel* label(const char* name) { return panel_.findChild<QLabel*>(name); }
  QString text(const char* name) { return label(name)->text(); }
  QPushButton* button(const char* name) { return panel_.findChild<QPushButton*>(name); }
  // Sends a press and a release to the button itself. A disabled widget drops mouse events, so the
  // same helper also proves that a blocked button emits nothing.
  void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
  // Enabled states of the combo box, the check box, fit and export.
  std::vector<bool> enabled() {
    return {combo()->isEnabled(), check()->isEnabled(), button("fit_button")->isEnabled(),
            button("export_button")->isEnabled()};
  }

  // Declared before the spies because members are initialised in declaration order and each spy
  // connects to the panel in its constructor.
  FormulaPanel panel_;
  QSignalSpy fit_spy_, export_spy_, changed_spy_;
};

TEST_F(FormulaPanelTest, StartsDisabledWithBalancedSelectedAndNothingFitted) {
  EXPECT_EQ(combo()->count(), 3);
  EXPECT_EQ(combo()->itemText(0), "Compact");
  EXPECT_EQ(combo()->itemData(2).toString(), "detailed");
  EXPECT_EQ(combo()->currentText(), "Balanced");
  EXPECT_EQ(text("description_note"), "Recommended balance of detail, size, and fitting time.");
  EXPECT_FALSE(check()->isChecked());
  EXPECT_EQ(check()->toolTip(), "Adds the exact smoothed triangle mesh to the WL file for comparison.");
  EXPECT_EQ(text("status_value"), "Not fitted");
  for (const char* name : {"basis_value", "error_value", "normal_value", "time_value"}) EXPECT_EQ(text(name), "—");
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(button("export_button")->text(), "Export .wl…");
  // The default settings must agree with the initial controls, Balanced and an unticked box;
  // otherwise a fresh panel would already report a changed choice.
  EXPECT_EQ(panel_.settings(), FourierFormulaSettings{});
  EXPECT_EQ(panel_.model(), nullptr);
  // Taken by position: the report is the second SectionCard among the panel's children, so a card
  // inserted before it would shift this index.
  auto* report = panel_.findChildren<SectionCard*>().at(1);
  EXPECT_EQ(report->header()->toolTip(), "Collapse formula report");
}

TEST_F(FormulaPanelTest, FitIsRequestedOnlyWhileEnabledAndIdle) {
  click("fit_button");
  EXPECT_EQ(fit_spy_.count(), 0);

  panel_.set_controls_enabled(true);
  // Enabling the controls does not enable export, which also needs a model to write.
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false}));
  combo()->setCurrentIndex(2);
  check()->setChecked(true);
  EXPECT_EQ(changed_spy_.count(), 0);  // nothing shown, nothing to discard
  EXPECT_EQ(text("description_note"), "More harmonics for complex surfaces; slower to fit and plot.");
  click("fit_button");
  ASSERT_EQ(fit_spy_.count(), 1);
  // takeFirst removes the recorded request, so the spy is back at zero and the count after the
  // busy clicks below starts afresh.
  const auto requested = qvariant_cast<FourierFormulaSettings>(fit_spy_.takeFirst().at(0));
  EXPECT_EQ(requested, (FourierFormulaSettings{"detailed", true}));

  panel_.set_busy();
  EXPECT_EQ(text("status_value"), "Fitting…");
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
  click("fit_button");
  // Calls the button's click slot directly, past the mouse event handling. The slot does nothing
  // on a disabled button, so the block rests on the enabled state and not on how the press
  // arrives.
  QMetaObject::invokeMethod(button("fit_button"), "click");  // even a programmatic press
  EXPECT_EQ(fit_spy_.count(), 0);
}

TEST_F(FormulaPanelTest, ReportShowsTheModelWithItsColouredVerdict) {
  panel_.set_controls_enabled(true);
  panel_.set_busy();
  // The result also ends the busy state: the controls come back because they were enabled before
  // the fit began, and export joins them now that a model exists.
  panel_.set_result(model_of("balanced", 0.0123456789, 0.99912));
  EXPECT_EQ(text("status_value"), "Good fit");
  EXPECT_EQ(label("status_value")->property("formulaQuality").toString(), "good");
  EXPECT_EQ(label("status_value")->styleSheet(), "color: #8ED081; font-weight: 600;");
  EXPECT_EQ(text("basis_value"), "Order 3; 171 harmonic pairs; 343 real coefficients");
  // Lengths are shown with six significant digits and no trailing zeros: 0.0123456789 becomes
  // 0.0123457 and 0.1 stays 0.1.
  EXPECT_EQ(text("error_value"), "RMS 0.0123457 mm; maximum 0.1 mm");
  EXPECT_EQ(text("normal_value"), "Median |cos θ| 0.9991");
  EXPECT_EQ(text("time_value"), "1.235 s");
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));
  click("export_button");
  EXPECT_EQ(export_spy_.count(), 1);

  // With the 10 mm cell, 0.08 mm is a relative RMS of 0.008, too much for good but still
  // acceptable, while 0.5 mm is 0.05 and poor. The last two rows differ in the quality key alone:
  // it changes the advice, since nothing finer than Detailed is offered, but not the level or the
  // colour.
  const struct {
    const char* quality;
    double rms_mm, alignment;
    const char* label;
    const char* level;
    const char* style;
  } verdicts[] = {
      {"balanced", 0.08, 0.985, "Acceptable fit", "acceptable", "color: #FFD044; font-weight: 600;"},
      {"balanced", 0.5, 0.9, "Poor fit — try Detailed", "poor", "color: #F06A6A; font-weight: 600;"},
      {"detailed", 0.5, 0.9, "Poor fit — Fourier model unsuitable", "poor", "color: #F06A6A; font-weight: 600;"},
  };
  for (const auto& verdict : verdicts) {
    // Each result replaces the one before without a clear in between, so the text, property and
    // style must all be rewritten every time.
    panel_.set_result(model_of(verdict.quality, verdict.rms_mm, verdict.alignment));
    EXPECT_EQ(text("status_value"), verdict.label);
    EXPECT_EQ(label("status_value")->property("formulaQuality").toString(), verdict.level);
    EXPECT_EQ(label("status_value")->styleSheet(), verdict.style);
  }

  // A failed fit keeps the earlier model, still exportable.
  const FormulaModelPtr shown = panel_.model();
  panel_.set_busy();
  panel_.fitting_failed();
  EXPECT_EQ(text("status_value"), "Fit failed");
  EXPECT_EQ(label("status_value")->styleSheet(), "color: #F06A6A; font-weight: 600;");
  // Compares the pointers: the panel must hold the very same model, not an equal copy.
  EXPECT_EQ(panel_.model(), shown);
  EXPECT_TRUE(button("export_button")->isEnabled());

  panel_.clear_result("Unit cell changed — fit again");
  EXPECT_EQ(text("status_value"), "Unit cell changed — fit again");
  EXPECT_TRUE(label("status_value")->styleSheet().isEmpty());
  // An invalid variant means that the property is gone altogether, so no level from the earlier
  // model lingers beside the neutral text.
  EXPECT_FALSE(label("status_value")->property("formulaQuality").isValid());
  EXPECT_EQ(text("basis_value"), "—");
  EXPECT_EQ(panel_.model(), nullptr);
  EXPECT_FALSE(button("export_button")->isEnabled());
}

TEST_F(FormulaPanelTest, ChangingTheDetailOfAShownFitAsksToDiscardIt) {
  panel_.set_controls_enabled(true);
  panel_.set_result(model_of("balanced", 0.01, 0.999));
  check()->setChecked(true);  // affects the next export only
  EXPECT_EQ(changed_spy_.count(), 0);
  combo()->setCurrentIndex(0);
  // The same change gave no signal in the idle test above; the shown model makes the difference.
  EXPECT_EQ(changed_spy_.count(), 1);
  EXPECT_EQ(text("description_note"), "Small formula for quick Mathematica evaluation.");
  // The new detail is already in the settings although the shown model was fitted with the old
  // one, and the earlier tick is kept.
  EXPECT_EQ(panel_.settings(), (FourierFormulaSettings{"compact", true}));
}

TEST_F(FormulaPanelTest, RestoringATabShowsItsOwnStateWithoutSignals) {
  const FormulaModelPtr first = model_of("detailed", 0.01, 0.999);
  // The last argument sets the enabled state, so no separate set_controls_enabled call is needed.
  panel_.restore_state(FourierFormulaSettings{"detailed", true}, first, true);
  EXPECT_EQ(panel_.settings(), (FourierFormulaSettings{"detailed", true}));
  EXPECT_EQ(text("description_note"), "More harmonics for complex surfaces; slower to fit and plot.");
  EXPECT_EQ(panel_.model(), first);
  EXPECT_EQ(text("status_value"), "Good fit");
  EXPECT_TRUE(button("export_button")->isEnabled());

  const FormulaModelPtr second = model_of("compact", 0.5, 0.9);
  // The selection moves from detailed to compact while a model is shown. Done by the user, this
  // would ask to discard the fit; a restore must stay silent, or switching tabs would throw away
  // results.
  panel_.restore_state(FourierFormulaSettings{"compact", false}, second, true);
  EXPECT_EQ(panel_.model(), second);
  EXPECT_EQ(text("status_value"), "Poor fit — try Detailed");
  EXPECT_TRUE(button("export_button")->isEnabled());

  // No settings stored: the choices stay; no model: "Not fitted".
  panel_.restore_state(std::nullopt, nullptr, false);
  EXPECT_EQ(panel_.settings(), (FourierFormulaSettings{"compact", false}));
  EXPECT_EQ(text("status_value"), "Not fitted");
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
  // An unknown stored key leaves the selection as it is.
  panel_.restore_state(FourierFormulaSettings{"finest", true}, nullptr, true);
  EXPECT_EQ(combo()->currentText(), "Compact");
  // The settings are applied field by field: the unknown key is skipped, yet the tick stored with
  // it is still taken over.
  EXPECT_TRUE(check()->isChecked());
  // Checked once at the end, so it covers all four restores above.
  EXPECT_EQ(changed_spy_.count(), 0);
  EXPECT_EQ(fit_spy_.count(), 0);
}

}  // namespace
}  // namespace vgr_app
