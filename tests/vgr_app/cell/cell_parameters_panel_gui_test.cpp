/*
 * Drives the cell parameters panel through its real child widgets, found by object name, and
 * checks what it shows and what it emits. Lengths go in and come out in millimetres, while the
 * boxes show them in the chosen unit, rounded to that unit's decimals. Two signal spies separate a
 * unit change, which only reports the unit, from apply and reset, which report the whole cell
 * state. The last test builds panels of its own at dock width and measures whether the boxes have
 * room for their text.
 */
#include "vgr_app/cell/cell_parameters_panel.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>

#include "vgr_app/chrome/number_box_grid.hpp"
#include "vgr_app/chrome/theme.hpp"

namespace vgr_app {
namespace {

class CellParametersPanelTest : public testing::Test {
 protected:
  // The spies listen from before the test body starts, so their counts cover everything the body
  // causes, but nothing emitted while the panel was being built.
  CellParametersPanelTest()
      : apply_spy_(&panel_, &CellParametersPanel::apply_requested),
        units_spy_(&panel_, &CellParametersPanel::units_changed) {}

  // findChild returns null when no child has both this name and this type, and the tests use the
  // result unchecked.
  QDoubleSpinBox* box(const char* name) { return panel_.findChild<QDoubleSpinBox*>(name); }
  QComboBox* combo() { return panel_.findChild<QComboBox*>("unit_combo"); }
  QPushButton* button(const char* name) { return panel_.findChild<QPushButton*>(name); }
  // Units are picked by the key stored as item data, so the visible text and the order of the
  // entries do not matter here.
  void select_unit(const char* key) { combo()->setCurrentIndex(combo()->findData(QString(key))); }
  // Takes the signal out of the spy, so a later isEmpty() speaks only of what came after it. The
  // list must not be empty, which is why callers assert the count first.
  CellGeometryState last_applied() { return qvariant_cast<CellGeometryState>(apply_spy_.takeLast().at(0)); }

  // The panel must be declared before the spies: members are built in this order, and the spies'
  // constructors connect to it.
  CellParametersPanel panel_;
  QSignalSpy apply_spy_;
  QSignalSpy units_spy_;
};

TEST_F(CellParametersPanelTest, StartsDisabledInMillimetresWithTheUnitCube) {
  EXPECT_EQ(panel_.display_unit(), "mm");
  EXPECT_EQ(panel_.state(), CellGeometryState{});
  EXPECT_EQ(combo()->count(), 4);
  EXPECT_EQ(combo()->itemText(2), "Micrometres (µm)");
  for (QWidget* widget : std::initializer_list<QWidget*>{combo(), box("length_a"), box("angle_gamma"),
                                                         button("apply_button"), button("reset_button")}) {
    EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
  }
  panel_.set_controls_enabled(true);
  // findChildren also goes through nested widgets, so this covers the boxes inside the grids and
  // not just direct children.
  for (QWidget* widget : panel_.findChildren<QWidget*>()) {
    if (qobject_cast<QDoubleSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
        qobject_cast<QPushButton*>(widget)) {
      EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    }
  }
  EXPECT_TRUE(button("apply_button")->isDefault());
  EXPECT_EQ(box("angle_beta")->suffix(), "°");
  EXPECT_DOUBLE_EQ(box("angle_beta")->minimum(), 0.001);
  EXPECT_DOUBLE_EQ(box("angle_beta")->maximum(), 179.999);
  EXPECT_EQ(box("angle_beta")->toolTip(), "Maximum 3 decimal places");
}

TEST_F(CellParametersPanelTest, UnitSwitchKeepsThePhysicalSize) {
  panel_.set_controls_enabled(true);
  // 12.3456 uses all four decimals of the millimetre boxes, so nothing is rounded away before the
  // unit changes.
  panel_.set_model({12.3456, 7.5, 20.0}, {90.0, 95.5, 120.0});
  select_unit("angstrom");
  ASSERT_EQ(units_spy_.count(), 1);
  EXPECT_EQ(units_spy_.at(0).at(0).toString(), "angstrom");
  EXPECT_EQ(panel_.display_unit(), "angstrom");
  EXPECT_EQ(box("length_a")->decimals(), 0);
  // One ångström is 1e-7 mm, so 12.3456 mm becomes 123456000 Å, a whole number that a box without
  // decimals holds exactly.
  EXPECT_DOUBLE_EQ(box("length_a")->value(), 123456000.0);
  EXPECT_DOUBLE_EQ(box("angle_beta")->value(), 95.5);
  EXPECT_NEAR(panel_.state().lengths_mm[0], 12.3456, 1e-12);

  select_unit("mm");
  EXPECT_EQ(units_spy_.count(), 2);
  EXPECT_EQ(box("length_a")->decimals(), 4);
  EXPECT_DOUBLE_EQ(box("length_a")->value(), 12.3456);
  EXPECT_DOUBLE_EQ(box("length_b")->value(), 7.5);
  EXPECT_DOUBLE_EQ(box("length_c")->value(), 20.0);
  // Changing the unit is a change of display and must not apply the cell.
  EXPECT_TRUE(apply_spy_.isEmpty());
}

// The minimum is one step of the last decimal: 10^-7 m, 10^-1 µm, 10^0 Å, 10^-4 mm. The first,
// second and last are the same length, 0.0001 mm. The panel starts in mm, so having that case last
// makes it a real switch back.
TEST_F(CellParametersPanelTest, LengthRangeAndTooltipFollowTheUnit) {
  struct Case {
    const char* key;
    int decimals;
    double minimum;
    const char* tooltip;
  };
  for (const Case& c : {Case{"m", 7, 1e-7, "Maximum 7 decimal places"}, Case{"um", 1, 0.1, "Maximum 1 decimal place"},
                        Case{"angstrom", 0, 1.0, "Maximum 0 decimal places"},
                        Case{"mm", 4, 1e-4, "Maximum 4 decimal places"}}) {
    SCOPED_TRACE(c.key);
    select_unit(c.key);
    QDoubleSpinBox* length = box("length_c");
    EXPECT_EQ(length->decimals(), c.decimals);
    EXPECT_DOUBLE_EQ(length->minimum(), c.minimum);
    // The upper limit is the same number in each of these units, so the physical length it allows
    // depends on the unit.
    EXPECT_DOUBLE_EQ(length->maximum(), 1000000000000000.0);
    EXPECT_EQ(length->toolTip(), c.tooltip);
    // Below the smallest length the box holds the smallest length.
    length->setValue(c.minimum / 10.0);
    EXPECT_DOUBLE_EQ(length->value(), c.minimum);
  }
}

TEST_F(CellParametersPanelTest, BoxesRoundToTheirDecimalsAndApplyReportsThat) {
  panel_.set_controls_enabled(true);
  panel_.set_model({1.23456789, 2.0, 3.0}, {90.0, 90.0, 60.12345});
  button("apply_button")->click();
  ASSERT_EQ(apply_spy_.count(), 1);
  const CellGeometryState applied = last_applied();
  // Apply reads the boxes back and not the values given to set_model: four decimals turn
  // 1.23456789 into 1.2346, and three turn 60.12345 into 60.123.
  EXPECT_DOUBLE_EQ(applied.lengths_mm[0], 1.2346);
  EXPECT_DOUBLE_EQ(applied.angles_deg[2], 60.123);
  EXPECT_EQ(applied.display_unit, "mm");
}

TEST_F(CellParametersPanelTest, ResetRestoresTheImportedCellAndAppliesIt) {
  panel_.set_controls_enabled(true);
  panel_.set_model({4.0, 5.0, 6.0}, {90.0, 90.0, 90.0});
  // The unit is switched after the model is set; reset must bring back the cell's values but keep
  // this choice.
  select_unit("um");
  box("length_a")->setValue(1234.5);
  box("angle_alpha")->setValue(70.0);
  button("reset_button")->click();
  ASSERT_EQ(apply_spy_.count(), 1);
  CellGeometryState expected{{4.0, 5.0, 6.0}, {90.0, 90.0, 90.0}, "um"};
  const CellGeometryState applied = last_applied();
  // Lengths pass through micrometres and back, so they are compared with a tolerance. Angles are
  // not converted and must match exactly.
  EXPECT_NEAR(applied.lengths_mm[0], 4.0, 1e-12);
  EXPECT_NEAR(applied.lengths_mm[2], 6.0, 1e-12);
  EXPECT_EQ(applied.angles_deg, expected.angles_deg);
  EXPECT_EQ(applied.display_unit, "um");
  // The imported 4 mm shown in micrometres, replacing the edited 1234.5.
  EXPECT_DOUBLE_EQ(box("length_a")->value(), 4000.0);

  // With false, reset must not emit. The spy is empty at this point because last_applied() removed
  // the earlier signal.
  panel_.reset(false);
  EXPECT_TRUE(apply_spy_.isEmpty());
}

TEST_F(CellParametersPanelTest, RestoreStateShowsItWithoutEmitting) {
  const CellGeometryState state{{2.5, 3.0, 4.0}, {80.0, 90.0, 100.0}, "m"};
  // The first argument is what the panel shows; the other two are the imported lengths and angles
  // kept for reset. They differ on purpose of the checks below: b is 3.0 shown and 2.0 imported.
  panel_.restore_state(state, {1.0, 2.0, 3.0}, {90.0, 90.0, 90.0});
  EXPECT_TRUE(units_spy_.isEmpty());
  EXPECT_TRUE(apply_spy_.isEmpty());
  EXPECT_EQ(panel_.display_unit(), "m");
  EXPECT_EQ(combo()->currentData().toString(), "m");
  EXPECT_EQ(box("length_a")->decimals(), 7);
  // 2.5 mm is 0.0025 m, well within the seven decimals of the metre boxes.
  EXPECT_DOUBLE_EQ(box("length_a")->value(), 0.0025);
  const CellGeometryState shown = panel_.state();
  EXPECT_NEAR(shown.lengths_mm[0], 2.5, 1e-9);
  EXPECT_EQ(shown.angles_deg, state.angles_deg);

  // The restored imported cell is what reset brings back.
  panel_.reset(true);
  ASSERT_EQ(apply_spy_.count(), 1);
  const CellGeometryState applied = last_applied();
  // 2.0 is the imported b; 3.0 here would mean that reset went back to the restored display state.
  EXPECT_NEAR(applied.lengths_mm[1], 2.0, 1e-9);
  EXPECT_EQ(applied.display_unit, "m");
  EXPECT_TRUE(units_spy_.isEmpty());
}

// In a dock-wide panel every box shows its whole text, however long the value
// of its range is; short values keep the three boxes side by side.
TEST(CellParametersPanelLayout, BoxesShowTheirWholeValueAtDockWidth) {
  // Applied before a panel exists, so the widths are measured with the application's theme.
  apply_application_theme(qobject_cast<QApplication*>(QCoreApplication::instance()));
  struct Case {
    const char* unit;
    double length_mm;
    double angle_deg;
    bool stacked;  // the length boxes
  };
  const Case cases[] = {
      {"mm", 1.0, 90.0, false},
      {"angstrom", 10.0, 130.0, true},      // 100000000 Å
      {"angstrom", 1.0e8, 179.999, true},   // the largest length in Å
      {"mm", 1.0e15, 130.0, true},          // the largest length with 4 decimals
      {"m", 1.0e15, 0.001, true},
  };
  for (const Case& c : cases) {
    CellParametersPanel panel;
    panel.resize(310, 700);
    // A widget that is not shown does not get its final layout, and the widths read below would
    // mean nothing.
    panel.show();
    // The model is set in millimetres before the unit is chosen, so 10 mm turns into 100000000 Å
    // and 1e8 mm into 1e15 Å, the box maximum.
    panel.set_model({c.length_mm, c.length_mm, c.length_mm}, {c.angle_deg, c.angle_deg, c.angle_deg});
    auto* combo = panel.findChild<QComboBox*>("unit_combo");
    combo->setCurrentIndex(combo->findData(QString(c.unit)));
    // In metres, 1e15 mm would show as only 1e12, so the length boxes are pushed to their maximum
    // to get the longest text.
    if (c.length_mm >= 1.0e15) {
      for (auto* box : panel.findChildren<QDoubleSpinBox*>()) {
        if (box->objectName().startsWith("length")) box->setValue(box->maximum());
      }
    }
    // Laying out can post further events, for instance when a grid changes its arrangement; the
    // second pass handles them before anything is measured.
    QApplication::processEvents();
    QApplication::processEvents();
    const auto grids = panel.findChildren<NumberBoxGrid*>();
    // The length grid is read by index, so the test stops here if the panel does not have exactly
    // two grids.
    ASSERT_EQ(grids.size(), 2);
    EXPECT_EQ(grids[0]->is_stacked(), c.stacked) << c.unit << " " << c.length_mm;
    for (auto* box : panel.findChildren<QDoubleSpinBox*>()) {
      const QLineEdit* edit = box->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      // text() includes the suffix, so the degree sign has to fit too. The inner line edit is
      // measured because the box's own width also covers its frame and buttons.
      EXPECT_GE(edit->width(), box->fontMetrics().horizontalAdvance(box->text()))
          << c.unit << " " << box->objectName().toStdString() << " \"" << box->text().toStdString() << "\"";
    }
  }
}

}  // namespace
}  // namespace vgr_app
