/*
 * Lets the user edit the three lengths and three angles of a cell in a chosen display unit.
 * Callers exchange lengths in millimetres, while the boxes hold them in the unit named by `unit_`,
 * so that member must match the box contents whenever they are read. Values enter the boxes
 * through `_show_values` and leave through `state`, which converts back. The panel changes no cell
 * itself: it emits `apply_requested` with the edited state and `units_changed` after a unit
 * switch. The last model's values are kept so that a reset can bring them back.
 */
#include "vgr_app/cell/cell_parameters_panel.hpp"

#include <cmath>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "vgr_app/chrome/icons.hpp"
#include "vgr_app/chrome/number_box_grid.hpp"
#include "vgr_app/chrome/ui_cards.hpp"

namespace vgr_app {

namespace {

// An upper bound in the display unit, not in millimetres: the same number applies whichever unit
// is selected.
constexpr double MAX_LENGTH = 1000000000000000.0;

QString _decimal_places_tooltip(int decimals) {
  return QStringLiteral("Maximum %1 decimal place%2").arg(decimals).arg(decimals == 1 ? "" : "s");
}

QDoubleSpinBox* _number_box(const QString& name) {
  auto* box = new QDoubleSpinBox;
  box->setObjectName(name);
  box->setAlignment(Qt::AlignCenter);
  // Very large ranges would otherwise make the boxes, and so the panel, wide.
  box->setSizePolicy(QSizePolicy::Ignored, box->sizePolicy().verticalPolicy());
  return box;
}

}  // namespace

CellParametersPanel::CellParametersPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);

  auto* units_card = new SectionCard("Units", false, this);
  unit_combo_ = new QComboBox;
  unit_combo_->setObjectName("unit_combo");
  for (const auto& unit : UNIT_DEFINITIONS) {
    // Text is passed with its length, so the definitions need no terminating null. The key is
    // stored as item data, which is how a selection and a restored state are matched to a unit.
    unit_combo_->addItem(QString::fromUtf8(unit.label.data(), static_cast<qsizetype>(unit.label.size())),
                         QString::fromUtf8(unit.key.data(), static_cast<qsizetype>(unit.key.size())));
  }
  // Sizes the combo for about eight characters instead of its longest label, so long unit names do
  // not widen the panel.
  unit_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  unit_combo_->setMinimumContentsLength(8);
  units_card->add_field("Display units", unit_combo_);
  units_card->add_note(
      "Changing display units preserves the physical size. Imported LQX length values are interpreted as "
      "millimetres by default.");
  layout->addWidget(units_card);

  auto* geometry_card = new SectionCard("Unit-cell geometry", false, this);
  const std::array<const char*, 3> length_names{"length_a", "length_b", "length_c"};
  const std::array<const char*, 3> angle_names{"angle_alpha", "angle_beta", "angle_gamma"};
  for (std::size_t i = 0; i < 3; ++i) {
    // Length boxes get no decimals or range here because both depend on the unit;
    // `_configure_length_boxes` sets them when values are shown.
    length_boxes_[i] = _number_box(length_names[i]);
    length_boxes_[i]->setSingleStep(0.1);
    angle_boxes_[i] = _number_box(angle_names[i]);
    angle_boxes_[i]->setDecimals(3);
    // Leaves out 0 and 180 degrees, where two cell axes would be parallel. The ends lie one step
    // of the third decimal inside those limits.
    angle_boxes_[i]->setRange(0.001, 179.999);
    angle_boxes_[i]->setSingleStep(1.0);
    angle_boxes_[i]->setSuffix("°");
    angle_boxes_[i]->setToolTip(_decimal_places_tooltip(3));
  }
  geometry_card->add_content(
      new NumberBoxGrid({"A", "B", "C"}, {length_boxes_[0], length_boxes_[1], length_boxes_[2]}), "Cell lengths");
  geometry_card->add_content(
      new NumberBoxGrid({"α", "β", "γ"}, {angle_boxes_[0], angle_boxes_[1], angle_boxes_[2]}), "Cell angles");
  layout->addWidget(geometry_card);

  const PanelButtons buttons = panel_buttons("Apply cell geometry", "Reset imported cell", this);
  apply_button_ = buttons.apply;
  reset_button_ = buttons.reset;
  layout->addLayout(buttons.layout);
  layout->addStretch(1);

  // Connected after the combo is filled: adding the first item changes the current index, which
  // would otherwise call `_unit_selected` before the boxes exist.
  connect(unit_combo_, &QComboBox::currentIndexChanged, this, &CellParametersPanel::_unit_selected);
  connect(apply_button_, &QPushButton::clicked, this, [this] { emit apply_requested(state()); });
  connect(reset_button_, &QPushButton::clicked, this, [this] { reset(true); });

  _show_values(original_lengths_mm_, original_angles_deg_);
  // The panel starts disabled and stays so until its owner enables it.
  set_controls_enabled(false);
}

QString CellParametersPanel::display_unit() const { return unit_; }

// Reads the boxes, not the stored originals, so values carry the boxes' rounding: an angle set as
// 59.99996 comes back as 60.0 with three decimals.
CellGeometryState CellParametersPanel::state() const {
  CellGeometryState state;
  state.lengths_mm = _lengths_mm();
  for (std::size_t i = 0; i < 3; ++i) state.angles_deg[i] = angle_boxes_[i]->value();
  state.display_unit = unit_.toStdString();
  return state;
}

// Makes these values the new reset target and shows them in the current unit. It does not emit
// `apply_requested`.
void CellParametersPanel::set_model(const std::array<double, 3>& lengths_mm, const std::array<double, 3>& angles_deg) {
  original_lengths_mm_ = lengths_mm;
  original_angles_deg_ = angles_deg;
  _show_values(lengths_mm, angles_deg);
}

// The originals are passed apart from the state, so a reset after restoring returns to the
// imported cell and not to the restored edits.
void CellParametersPanel::restore_state(const CellGeometryState& state,
                                        const std::array<double, 3>& original_lengths_mm,
                                        const std::array<double, 3>& original_angles_deg) {
  original_lengths_mm_ = original_lengths_mm;
  original_angles_deg_ = original_angles_deg;
  const QString unit = QString::fromStdString(state.display_unit);
  const int index = unit_combo_->findData(unit);
  if (index >= 0) {
    // Without the blocker the index change would run `_unit_selected`, which converts the old box
    // contents and emits `units_changed` in the middle of the restore.
    const QSignalBlocker blocker(unit_combo_);
    unit_combo_->setCurrentIndex(index);
  }
  unit_ = unit;
  _show_values(state.lengths_mm, state.angles_deg);
}

void CellParametersPanel::set_controls_enabled(bool enabled) {
  unit_combo_->setEnabled(enabled);
  for (auto* box : length_boxes_) box->setEnabled(enabled);
  for (auto* box : angle_boxes_) box->setEnabled(enabled);
  apply_button_->setEnabled(enabled);
  reset_button_->setEnabled(enabled);
}

// With `emit_apply` false the boxes are refilled silently; the reset button passes true, so its
// reset is also applied.
void CellParametersPanel::reset(bool emit_apply) {
  _show_values(original_lengths_mm_, original_angles_deg_);
  if (emit_apply) emit apply_requested(state());
}

void CellParametersPanel::_unit_selected(int index) {
  const QString key = unit_combo_->itemData(index).toString();
  // An index of -1 has no item data and gives an empty key. Choosing the current unit again needs
  // no conversion.
  if (key.isEmpty() || key == unit_) return;
  // Must run before `unit_` changes, since the conversion uses the old unit's factor. With a unit
  // of 10 mm, a box showing 2.5 is read as 25 mm, and after a switch to millimetres it shows 25.
  // In the reverse order it would be read as 2.5 mm.
  const auto lengths_mm = _lengths_mm();
  std::array<double, 3> angles{};
  for (std::size_t i = 0; i < 3; ++i) angles[i] = angle_boxes_[i]->value();
  unit_ = key;
  _show_values(lengths_mm, angles);
  emit units_changed(key);
}

void CellParametersPanel::_configure_length_boxes() {
  const int decimals = length_decimal_places(unit_.toStdString());
  // The smallest length is one step of the last decimal, which keeps lengths above zero: 3
  // decimals give 0.001 and 0 decimals give 1.
  const double minimum = decimals == 0 ? 1.0 : std::pow(10.0, -decimals);
  for (auto* box : length_boxes_) {
    box->setDecimals(decimals);
    box->setRange(minimum, MAX_LENGTH);
    box->setToolTip(_decimal_places_tooltip(decimals));
  }
}

void CellParametersPanel::_show_values(const std::array<double, 3>& lengths_mm,
                                       const std::array<double, 3>& angles_deg) {
  // Comes before the values are set, because a spin box rounds and clamps to its current decimals
  // and range: with 2 decimals left from another unit, 0.1234 would be stored as 0.12. `unit_`
  // must already name the unit to show.
  _configure_length_boxes();
  const auto lengths = lengths_for_display(lengths_mm, unit_.toStdString());
  for (std::size_t i = 0; i < 3; ++i) {
    length_boxes_[i]->setValue(lengths[i]);
    angle_boxes_[i]->setValue(angles_deg[i]);
  }
}

// Multiplies by the millimetres in one `unit_`, so the result is right only while the boxes still
// hold values in that unit.
std::array<double, 3> CellParametersPanel::_lengths_mm() const {
  const double factor = millimetres_per_unit(unit_.toStdString());
  return {length_boxes_[0]->value() * factor, length_boxes_[1]->value() * factor, length_boxes_[2]->value() * factor};
}

}  // namespace vgr_app
