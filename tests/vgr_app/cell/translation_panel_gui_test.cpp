/*
 * Drives the panel through its child widgets, found by object name, and reads the result from its
 * labels, from state() and from a signal spy. Editing a box or calling a setter refreshes the
 * summary at once but emits nothing. A TranslationState leaves the panel through apply_requested,
 * when Apply or Reset is clicked. The object names and the exact label texts are therefore part of
 * what these tests pin.
 */
#include "vgr_app/cell/translation_panel.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

namespace vgr_app {
namespace {

class TranslationPanelTest : public testing::Test {
 protected:
  TranslationPanelTest() : apply_spy_(&panel_, &TranslationPanel::apply_requested) {}

  QSpinBox* count(const char* name) { return panel_.findChild<QSpinBox*>(name); }
  QDoubleSpinBox* offset(const char* name) { return panel_.findChild<QDoubleSpinBox*>(name); }
  QString text(const char* name) { return panel_.findChild<QLabel*>(name)->text(); }
  QLabel* warning() { return panel_.findChild<QLabel*>("warning_label"); }
  QPushButton* button(const char* name) { return panel_.findChild<QPushButton*>(name); }
  void set_counts(int a, int b, int c) {
    count("count_a")->setValue(a);
    count("count_b")->setValue(b);
    count("count_c")->setValue(c);
  }
  // Removes the emission it returns, so the spy's count drops by one. Check the count first,
  // because takeLast() needs a non-empty list.
  TranslationState last_applied() { return qvariant_cast<TranslationState>(apply_spy_.takeLast().at(0)); }

  // Must be declared before the spy, whose constructor connects to it; members are built in
  // declaration order.
  TranslationPanel panel_;
  QSignalSpy apply_spy_;
};

TEST_F(TranslationPanelTest, DefaultSummary) {
  EXPECT_EQ(panel_.state(), TranslationState{});
  EXPECT_EQ(text("output_cells_value"), "1");
  EXPECT_EQ(text("source_copies_value"), "1");
  EXPECT_EQ(text("effective_offset_value"), "0, 0, 0");
  EXPECT_EQ(text("lattice_span_value"), "1 × 1 × 1 mm");
  EXPECT_EQ(text("fractional_bounds_value"), "U: -0.5…0.5\nV: -0.5…0.5\nW: -0.5…0.5");
  EXPECT_EQ(text("stl_size_value"), "available after smoothing");
  // The panel is never shown here, so isVisible() would be false whatever the label's state.
  // isHidden() reports only whether the label itself is hidden.
  EXPECT_TRUE(warning()->isHidden());
  EXPECT_TRUE(button("apply_button")->isEnabled());
  EXPECT_EQ(offset("offset_v")->toolTip(), "Range −0.5 to 0.5; maximum 4 decimal places");
}

TEST_F(TranslationPanelTest, SummaryFollowsBoxesCellLengthsAndFaceCount) {
  panel_.set_surface_face_count(1000);
  set_counts(2, 2, 2);
  // A binary STL has 84 bytes ahead of its triangles and 50 bytes for each one: 84 + 50 × 1000 × 8
  // cells = 400084 bytes, or 390.7 KiB.
  EXPECT_EQ(text("stl_size_value"), "390.7 KiB");
  EXPECT_EQ(text("output_cells_value"), "8");

  panel_.set_cell_lengths({2.5, 3.0, 1234.5678}, QStringLiteral("µm"));
  // The span is count times cell length, so 2 × 1234.5678 = 2469.1356, shown with six significant
  // digits.
  EXPECT_EQ(text("lattice_span_value"), "5 × 6 × 2469.14 µm");
  panel_.set_cell_lengths({1.0, 1.0, 1.0});  // the symbol stays
  EXPECT_EQ(text("lattice_span_value"), "2 × 2 × 2 µm");

  offset("offset_u")->setValue(0.5);
  offset("offset_w")->setValue(-0.12345);
  // An offset of 0.5 is shown as its equivalent -0.5. The U and W phases each cost one more copy
  // along their axis, while V stays at 2.
  EXPECT_EQ(text("effective_offset_value"), "-0.5, 0, -0.1235");
  EXPECT_EQ(text("source_copies_value"), "18");  // 3 x 2 x 3
  panel_.findChild<QCheckBox*>("center_check")->setChecked(false);
  // Without centring, the box starts half a cell below the origin and grows upwards: 2 - 0.5 =
  // 1.5.
  EXPECT_EQ(text("fractional_bounds_value"), "U: -0.5…1.5\nV: -0.5…1.5\nW: -0.5…1.5");

  panel_.set_surface_face_count(std::nullopt);
  EXPECT_EQ(text("stl_size_value"), "available after smoothing");
  EXPECT_TRUE(apply_spy_.isEmpty());
}

TEST_F(TranslationPanelTest, MoreThanAThousandCellsCannotBeApplied) {
  set_counts(10, 10, 11);
  EXPECT_EQ(text("output_cells_value"), "1,100");
  EXPECT_FALSE(warning()->isHidden());
  EXPECT_EQ(warning()->text(), "The preview is limited to 1,000 instances. Reduce one or more counts.");
  EXPECT_FALSE(button("apply_button")->isEnabled());
  // click() does nothing on a disabled button, so this proves that the limit also blocks the
  // signal.
  button("apply_button")->click();
  EXPECT_TRUE(apply_spy_.isEmpty());

  // 10 × 10 × 10 is exactly 1,000, and the limit itself is still allowed.
  count("count_c")->setValue(10);
  EXPECT_TRUE(warning()->isHidden());
  EXPECT_TRUE(warning()->text().isEmpty());
  EXPECT_TRUE(button("apply_button")->isEnabled());
  button("apply_button")->click();
  ASSERT_EQ(apply_spy_.count(), 1);
  EXPECT_EQ(last_applied().counts, (std::array<int, 3>{10, 10, 10}));
}

TEST_F(TranslationPanelTest, ApplyIsEnabledOnlyWhenEnabledAndValid) {
  panel_.set_controls_enabled(false);
  EXPECT_FALSE(count("count_a")->isEnabled());
  EXPECT_FALSE(offset("offset_w")->isEnabled());
  EXPECT_FALSE(panel_.findChild<QCheckBox*>("center_check")->isEnabled());
  EXPECT_FALSE(button("reset_button")->isEnabled());
  EXPECT_FALSE(button("apply_button")->isEnabled());

  // Restoring 10,000 cells while the controls are off checks that enabling them later looks at the
  // state again and does not simply switch Apply on.
  TranslationState too_many;
  too_many.counts = {100, 100, 1};
  panel_.restore_state(too_many);
  panel_.set_controls_enabled(true);
  EXPECT_TRUE(count("count_a")->isEnabled());
  EXPECT_TRUE(button("reset_button")->isEnabled());
  EXPECT_FALSE(button("apply_button")->isEnabled());

  // Reset makes the state valid again and applies it.
  button("reset_button")->click();
  EXPECT_TRUE(button("apply_button")->isEnabled());
  ASSERT_EQ(apply_spy_.count(), 1);
  EXPECT_EQ(last_applied(), TranslationState{});
}

TEST_F(TranslationPanelTest, RestoreStateSetsControlsAndSummaryWithoutEmitting) {
  TranslationState state;
  state.counts = {3, 1, 2};
  state.offset = {0.25, 0.0, -0.5};
  state.centered = false;
  panel_.restore_state(state);
  EXPECT_TRUE(apply_spy_.isEmpty());
  EXPECT_EQ(panel_.state(), state);
  EXPECT_EQ(text("output_cells_value"), "6");
  EXPECT_EQ(text("source_copies_value"), "12");  // 4 x 1 x 3
  EXPECT_EQ(text("fractional_bounds_value"), "U: -0.5…2.5\nV: -0.5…0.5\nW: -0.5…1.5");

  // Passing false restores the defaults silently, unlike the Reset button, which also applies
  // them.
  panel_.reset(false);
  EXPECT_TRUE(apply_spy_.isEmpty());
  EXPECT_EQ(panel_.state(), TranslationState{});
  EXPECT_EQ(text("output_cells_value"), "1");

  panel_.restore_state(state);
  button("apply_button")->click();
  ASSERT_EQ(apply_spy_.count(), 1);
  EXPECT_EQ(last_applied(), state);
}

}  // namespace
}  // namespace vgr_app
