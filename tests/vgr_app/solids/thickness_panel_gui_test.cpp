// The Solid page as a user drives it: the thickness input with its limit,
// the method box in each work mode, the limit failures, display units and
// the inversion parts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "vgr_app/solids/thickness_panel.hpp"

namespace vgr_app {
namespace {

// Drives a ThicknessPanel through its setters and its child widgets, looked up by object name, and
// checks what the widgets show, what state() returns and which signals go out. ReadyPanel brings
// the panel to its starting point: model first, then controls, then optionally a limit. Without
// that limit the panel still counts as calculating, and generating stays blocked until a limit
// arrives or is declared unavailable. Thicknesses pass through setters and state() in millimetres,
// whatever unit is displayed.
template <class Widget>
Widget* child(QWidget& panel, const char* name) {
  auto* widget = panel.findChild<Widget*>(name);
  // EXPECT instead of ASSERT, because a fatal assertion returns without a value and compiles only
  // in functions returning void.
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// A panel with a model whose limit arrived, shown and enabled.
struct ReadyPanel {
  ReadyPanel(double shortest_cell_mm, std::optional<double> limit_mm) {
    panel.set_model({shortest_cell_mm, 2 * shortest_cell_mm, 2 * shortest_cell_mm});
    panel.set_controls_enabled(true);
    // Passing nullopt leaves the limit pending, which the tests of the calculating phase and of a
    // failed limit start from.
    if (limit_mm) panel.set_maximum_safe_thickness(limit_mm);
    panel.show();
  }
  ThicknessPanel panel;
  QDoubleSpinBox* input() { return child<QDoubleSpinBox>(panel, "thickness_input"); }
  QCheckBox* limit() { return child<QCheckBox>(panel, "limit_check"); }
  QComboBox* methods() { return child<QComboBox>(panel, "method_combo"); }
};

TEST(ThicknessPanel, TheLimitSetsTheDefaultAndClampsTheInputUntilSwitchedOff) {
  ReadyPanel ready(25.0, std::nullopt);
  EXPECT_DOUBLE_EQ(ready.input()->value(), 1.0);
  EXPECT_FALSE(child<QPushButton>(ready.panel, "generate_button")->isEnabled());  // limit still calculating
  ready.panel.set_maximum_safe_thickness(0.95);
  // Nobody has typed a value yet, so the default follows the limit: 1.0 before it is known, 0.3
  // for 0.95 mm, then 0.1 for 0.5 mm.
  EXPECT_DOUBLE_EQ(ready.input()->value(), 0.3);
  EXPECT_EQ(child<QLabel>(ready.panel, "limit_note")->text(), "Maximum safe thickness: 0.95 mm");

  ready.panel.set_maximum_safe_thickness(0.5);  // still the automatic default
  EXPECT_DOUBLE_EQ(ready.input()->value(), 0.1);
  // With the limit off the input accepts 0.8 although 0.5 is the maximum. Switching it on again
  // clamps the shown value to 0.5, while the typed 0.8 is kept as the unrestricted thickness.
  ready.limit()->setChecked(false);
  ready.input()->setValue(0.8);
  EXPECT_EQ(child<QLabel>(ready.panel, "limit_note")->text(), "Maximum safe thickness: 0.5 mm (limit disabled)");
  ready.limit()->setChecked(true);
  EXPECT_DOUBLE_EQ(ready.input()->value(), 0.5);
  QSignalSpy generate(&ready.panel, &ThicknessPanel::generate_requested);
  child<QPushButton>(ready.panel, "generate_button")->click();
  ASSERT_EQ(generate.count(), 1);
  // The signal carries the state as it was at the click, so it still holds the typed 0.8 beside
  // the clamped 0.5; the panel's own state has moved on to 0.5 by now.
  const auto sent = generate.at(0).at(0).value<ThicknessState>();
  EXPECT_DOUBLE_EQ(sent.thickness_mm, 0.5);
  EXPECT_DOUBLE_EQ(sent.unrestricted_thickness_mm.value_or(0.0), 0.8);
  // Once generated, the shown value is the wanted one.
  EXPECT_DOUBLE_EQ(ready.panel.state().unrestricted_thickness_mm.value_or(0.0), 0.5);
  EXPECT_EQ(sent.limit_status, "ready");
  EXPECT_FALSE(sent.automatic_default);

  // The typed value survives a new limit.
  ready.limit()->setChecked(false);
  // The limit is off here, so neither the recalculation nor the new limit of 2.0 may replace 0.8
  // with a fresh default.
  ready.input()->setValue(0.8);
  ready.panel.set_limit_calculating();
  ready.panel.set_maximum_safe_thickness(2.0);
  EXPECT_DOUBLE_EQ(ready.input()->value(), 0.8);
  EXPECT_DOUBLE_EQ(ready.panel.state().unrestricted_thickness_mm.value_or(0.0), 0.8);
}

TEST(ThicknessPanel, AnUnavailableLimitSwitchesToFacetedSolid) {
  ReadyPanel ready(10.0, std::nullopt);
  QCheckBox* inversion = child<QCheckBox>(ready.panel, "inversion_check");
  EXPECT_TRUE(inversion->isVisibleTo(&ready.panel));
  // Losing the limit must not leave the user stuck: the method changes, the limit box is switched
  // off and locked, and generating becomes possible without a maximum.
  ready.panel.set_limit_unavailable(std::string("The inner and outer offsets intersect."));
  EXPECT_EQ(ready.methods()->currentData().toString(), "faceted");
  EXPECT_EQ(ready.panel.state().method, "faceted");
  EXPECT_FALSE(ready.limit()->isChecked());
  EXPECT_FALSE(ready.limit()->isEnabled());
  EXPECT_TRUE(child<QPushButton>(ready.panel, "generate_button")->isEnabled());
  EXPECT_FALSE(inversion->isVisibleTo(&ready.panel));  // no inversion for Faceted Solid
  const QLabel* note = child<QLabel>(ready.panel, "limit_note");
  EXPECT_EQ(note->text(),
            "No safe Mesh Solidification thickness was found because the offset layers intersect. Faceted Solid is "
            "selected instead.");
  // The note explains the outcome in the user's terms; the reason passed in is kept word for word
  // in the tooltip.
  EXPECT_EQ(note->toolTip(), "The inner and outer offsets intersect.");
  EXPECT_TRUE(child<QLabel>(ready.panel, "method_note")->text().startsWith("Robust distance-field solidification"));
}

TEST(ThicknessPanel, TheLimitBarNeverMovesBackWhileOneCalculationRuns) {
  ReadyPanel ready(10.0, std::nullopt);
  auto* bar = child<QProgressBar>(ready.panel, "limit_progress");
  // The search reports its bracketing after more evaluations than it counts
  // on: its raw values fall back at times.
  const std::pair<int, int> reported_and_shown[] = {{7, 7}, {57, 57}, {40, 57}, {61, 61}, {150, 100}, {-3, 100}};
  // The order of the pairs matters, since each shown value depends on the one before: 40 after 57
  // stays at 57, 150 is capped at 100, and -3 then leaves 100 standing.
  for (const auto& [reported, shown] : reported_and_shown) {
    ready.panel.set_limit_progress(reported);
    EXPECT_EQ(bar->value(), shown) << reported;
  }
  // A new calculation starts again from 0; none running takes no value.
  ready.panel.set_limit_calculating();
  EXPECT_EQ(bar->value(), 0);
  ready.panel.set_limit_progress(12);
  EXPECT_EQ(bar->value(), 12);
  // The arrival of the limit ends the calculation, so the late 90 is ignored and the bar stays at
  // 12.
  ready.panel.set_maximum_safe_thickness(1.5);
  ready.panel.set_limit_progress(90);
  EXPECT_EQ(bar->value(), 12);
}

TEST(ThicknessPanel, ARunningSolidJobOffersItsCancelOnce) {
  ReadyPanel ready(10.0, 2.0);
  auto* generate = child<QPushButton>(ready.panel, "generate_button");
  auto* cancel = child<QPushButton>(ready.panel, "cancel_generation_button");
  EXPECT_FALSE(cancel->isVisibleTo(&ready.panel));
  QSignalSpy cancelled(&ready.panel, &ThicknessPanel::cancel_generation_requested);

  // set_busy blocks the controls and set_generating brings up the cancel button, which has to stay
  // usable while the rest waits.
  ready.panel.set_busy();
  ready.panel.set_generating(true);
  EXPECT_TRUE(cancel->isVisibleTo(&ready.panel));
  EXPECT_TRUE(cancel->isEnabled());
  EXPECT_FALSE(generate->isEnabled());
  cancel->click();
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_FALSE(cancel->isEnabled());
  // The first click disabled the button, and Qt ignores click() on a disabled button, so the
  // request is not sent twice.
  cancel->click();
  EXPECT_EQ(cancelled.count(), 1);
  // A result or a cleared card while the job winds down keeps it refused.
  ready.panel.clear_result();
  EXPECT_FALSE(cancel->isEnabled());

  // Ending the job only takes the cancel button away; the controls blocked by set_busy are
  // released by set_controls_enabled.
  ready.panel.set_generating(false);
  ready.panel.set_controls_enabled(true);
  EXPECT_FALSE(cancel->isVisibleTo(&ready.panel));
  EXPECT_TRUE(generate->isEnabled());
}

TEST(ThicknessPanel, DisplayUnitsSetDecimalsRangeAndSuffix) {
  ReadyPanel ready(10.0, 2.0);
  ready.panel.set_display_unit("angstrom");
  EXPECT_EQ(ready.input()->decimals(), 0);
  EXPECT_DOUBLE_EQ(ready.input()->minimum(), 1.0);
  EXPECT_EQ(ready.input()->toolTip(), "Maximum 0 decimal places");
  EXPECT_EQ(ready.input()->suffix(), " Å");
  // One millimetre is 1e7 ångström, so the 2 mm limit becomes a maximum of 2e7.
  EXPECT_DOUBLE_EQ(ready.input()->maximum(), 2e7);
  ready.panel.set_display_unit("um");
  EXPECT_EQ(ready.input()->toolTip(), "Maximum 1 decimal place");
  // The default of 0.6 mm shows as 600 µm. It has passed through the whole-number ångström display
  // without loss, and state() still reports millimetres.
  EXPECT_DOUBLE_EQ(ready.input()->value(), 600.0);
  EXPECT_NEAR(ready.panel.state().thickness_mm, 0.6, 1e-12);
  EXPECT_EQ(child<QLabel>(ready.panel, "limit_note")->text(), "Maximum safe thickness: 2000 µm");
}

TEST(ThicknessPanel, WorkModesOfferTheirOwnMethods) {
  ReadyPanel ready(10.0, 2.0);
  // Faceted is chosen first to show that this choice does not survive the trip through NURBS mode.
  ready.methods()->setCurrentIndex(ready.methods()->findData("faceted"));
  ready.panel.set_work_mode("NURBS");
  EXPECT_FALSE(ready.methods()->isVisibleTo(&ready.panel));
  EXPECT_EQ(child<QPushButton>(ready.panel, "generate_button")->text(), "Generate NURBS solid");
  EXPECT_EQ(ready.panel.state().method, "nurbs_surface_solid");
  // The box is refilled for each mode rather than just hidden, so the mesh key cannot be found
  // while NURBS is active.
  EXPECT_EQ(ready.methods()->findData("mesh"), -1);
  ready.panel.set_work_mode("mesh");
  EXPECT_TRUE(ready.methods()->isVisibleTo(&ready.panel));
  EXPECT_EQ(ready.methods()->count(), 2);
  EXPECT_EQ(ready.panel.state().method, "mesh");  // the NURBS key is not in the box, so the first entry
  EXPECT_EQ(child<QPushButton>(ready.panel, "generate_button")->text(), "Generate solid");
}

TEST(ThicknessPanel, InversionPartsAreListedAndSelected) {
  ReadyPanel ready(10.0, 2.0);
  // The totals match the two parts (6 + 3 = 9 mm³, 36 + 20 = 56 triangles), but the record has no
  // total area. The 15.5 mm² expected for the whole solid is therefore 10 + 5.5 from the parts.
  const vgr_v2::Record info = {
      {"method_key", "mesh"},
      {"inversion", true},
      {"vertex_count", 30},
      {"triangle_count", 56},
      {"volume_mm3", 9.0},
      {"component_count", 2},
      {"components",
       {{{"volume_mm3", 6.0}, {"area_mm2", 10.0}, {"vertex_count", 20}, {"triangle_count", 36}},
        {{"volume_mm3", 3.0}, {"area_mm2", 5.5}, {"vertex_count", 10}, {"triangle_count", 20}}}}};
  ready.panel.set_result(info);
  auto* parts = child<QComboBox>(ready.panel, "part_combo");
  ASSERT_TRUE(parts->isVisibleTo(&ready.panel));
  // Two parts give three entries because the first one stands for the whole solid. Entry 2 is thus
  // "Part 2" and is reported as component index 1.
  ASSERT_EQ(parts->count(), 3);
  EXPECT_EQ(parts->itemText(2), "Part 2 · 20 triangles");
  EXPECT_EQ(child<QLabel>(ready.panel, "part_area_value")->text(), "15.5 mm²");
  // Exporting a part needs one to be chosen, and the whole solid is selected at first; removing
  // the result is possible straight away.
  EXPECT_FALSE(child<QPushButton>(ready.panel, "export_part_button")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(ready.panel, "remove_button")->isEnabled());

  QSignalSpy selected(&ready.panel, &ThicknessPanel::component_selected);
  parts->setCurrentIndex(2);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.at(0).at(0).toInt(), 1);
  EXPECT_EQ(child<QLabel>(ready.panel, "part_volume_value")->text(), "3 mm³");
  EXPECT_TRUE(child<QPushButton>(ready.panel, "export_part_button")->isEnabled());
  // False as second argument changes the selection without emitting component_selected, so the
  // count stays at 1.
  ready.panel.set_selected_component(0, false);
  EXPECT_EQ(selected.count(), 1);
  EXPECT_EQ(ready.panel.selected_component(), 0);
  // A new result keeps the part chosen before.
  ready.panel.set_result(info);
  EXPECT_EQ(ready.panel.selected_component(), 0);

  // Busy: everything waits; a cleared result hides the parts.
  ready.panel.set_busy();
  EXPECT_EQ(child<QLabel>(ready.panel, "result_status_value")->text(), "Generating…");
  EXPECT_FALSE(child<QPushButton>(ready.panel, "generate_button")->isEnabled());
  EXPECT_FALSE(parts->isEnabled());
  ready.panel.clear_result();
  EXPECT_FALSE(parts->isVisibleTo(&ready.panel));
  EXPECT_FALSE(child<QPushButton>(ready.panel, "remove_button")->isEnabled());
  // -1 means that no single part is selected; clearing drops the choice that a new result would
  // have kept.
  EXPECT_EQ(ready.panel.selected_component(), -1);
}

}  // namespace
}  // namespace vgr_app
