/*
 * Builds the controls for cell counts and phase offset and keeps a summary of their effect up to
 * date. The widgets themselves hold the edited state: each change runs _refresh_summary, which
 * reads them through state() and rewrites the labels, the warning and the Apply button. Cell
 * lengths, unit symbol and face count are handed in from outside and affect only the summary.
 * Edits stay inside the panel until _apply emits apply_requested.
 */
#include "vgr_app/cell/translation_panel.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include "vgr_app/chrome/icons.hpp"
#include "vgr_app/chrome/number_box_grid.hpp"
#include "vgr_app/chrome/ui_cards.hpp"
#include "vgr_app/cell/translation.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {

namespace {

QString _general(double value, int digits) { return QString::fromStdString(vgr_v2::format_general(value, digits)); }

QString _count(std::int64_t value) { return QString::fromStdString(vgr_v2::format_count(value)); }

}  // namespace

TranslationPanel::TranslationPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);

  auto* count_card = new SectionCard("Cell count", false, this);
  const std::array<const char*, 3> count_names{"count_a", "count_b", "count_c"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto* box = new QSpinBox;
    box->setObjectName(count_names[i]);
    // The lower limit matters because a count below 1 makes the position calculations throw. The
    // upper limit does not bound the product, which can reach 1,000,000, so the number of
    // instances is checked separately.
    box->setRange(1, 100);
    box->setValue(1);
    box->setAlignment(Qt::AlignCenter);
    count_boxes_[i] = box;
    // Connected after the starting value is set. _refresh_summary uses all the boxes and labels,
    // and most of them do not exist yet at this point.
    connect(box, &QSpinBox::valueChanged, this, &TranslationPanel::_refresh_summary);
  }
  count_card->add_content(new NumberBoxGrid({"A", "B", "C"}, {count_boxes_[0], count_boxes_[1], count_boxes_[2]}));
  layout->addWidget(count_card);

  auto* offset_card = new SectionCard("Fractional offset", false, this);
  const std::array<const char*, 3> offset_names{"offset_u", "offset_v", "offset_w"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(offset_names[i]);
    // Both ends mean the same shift, since the offset is periodic: 0.5 folds to -0.5.
    box->setRange(-0.5, 0.5);
    box->setDecimals(4);
    box->setSingleStep(0.1);
    box->setValue(0.0);
    box->setAlignment(Qt::AlignCenter);
    box->setToolTip("Range −0.5 to 0.5; maximum 4 decimal places");
    offset_boxes_[i] = box;
    connect(box, &QDoubleSpinBox::valueChanged, this, &TranslationPanel::_refresh_summary);
  }
  offset_card->add_content(new NumberBoxGrid({"U", "V", "W"}, {offset_boxes_[0], offset_boxes_[1], offset_boxes_[2]}),
                           "Phase offset");
  offset_card->add_note(
      "Periodic phase shift in the fixed output box. Excess geometry is clipped and the uncovered side is filled "
      "from neighboring cells: Δr = U·A + V·B + W·C.");
  center_check_ = new QCheckBox("Center the array at the origin");
  center_check_->setObjectName("center_check");
  center_check_->setChecked(true);
  connect(center_check_, &QCheckBox::toggled, this, &TranslationPanel::_refresh_summary);
  offset_card->add_content(center_check_);
  layout->addWidget(offset_card);

  preview_card_ = new SectionCard("Preview", true, this);
  output_cells_value_ = named_information_value("output_cells_value");
  source_copies_value_ = named_information_value("source_copies_value");
  effective_offset_value_ = named_information_value("effective_offset_value");
  lattice_span_value_ = named_information_value("lattice_span_value");
  fractional_bounds_value_ = named_information_value("fractional_bounds_value");
  stl_size_value_ = named_information_value("stl_size_value");
  preview_card_->add_field("Output cells", output_cells_value_);
  preview_card_->add_field("Periodic source copies", source_copies_value_);
  preview_card_->add_field("Effective phase offset", effective_offset_value_);
  preview_card_->add_field("Lattice span", lattice_span_value_);
  preview_card_->add_field("Fractional bounds", fractional_bounds_value_);
  preview_card_->add_field("Approx. binary STL", stl_size_value_);
  warning_label_ = new QLabel;
  warning_label_->setObjectName("warning_label");
  warning_label_->setWordWrap(true);
  warning_label_->setStyleSheet("color: #d45555;");
  preview_card_->add_note(warning_label_);
  layout->addWidget(preview_card_);

  const PanelButtons buttons = panel_buttons("Apply preview", "Reset", this);
  apply_button_ = buttons.apply;
  reset_button_ = buttons.reset;
  layout->addLayout(buttons.layout);
  layout->addStretch(1);

  connect(apply_button_, &QPushButton::clicked, this, &TranslationPanel::_apply);
  // The clicked signal carries a checked flag, which is false for a plain button. Connected
  // directly, it would arrive as emit_apply and suppress the apply, so the lambda passes true.
  connect(reset_button_, &QPushButton::clicked, this, [this] { reset(true); });

  // Fills the labels for the first time, now that every widget it reads or writes exists.
  _refresh_summary();
}

// The offsets are returned as entered; folding is left to effective_offset().
TranslationState TranslationPanel::state() const {
  TranslationState state;
  for (std::size_t i = 0; i < 3; ++i) {
    state.counts[i] = count_boxes_[i]->value();
    state.offset[i] = offset_boxes_[i]->value();
  }
  state.centered = center_check_->isChecked();
  return state;
}

// The lengths are shown without conversion, so they must already be in the unit of the symbol.
// Without a symbol the previous one stays.
void TranslationPanel::set_cell_lengths(const std::array<double, 3>& lengths, const std::optional<QString>& unit_symbol) {
  cell_lengths_ = lengths;
  if (unit_symbol) unit_symbol_ = *unit_symbol;
  _refresh_summary();
}

// An empty count means that no surface is available to estimate from, and the size field then
// shows a text instead of a number.
void TranslationPanel::set_surface_face_count(std::optional<std::int64_t> face_count) {
  face_count_ = face_count;
  _refresh_summary();
}

// The default state is a single cell, well within the instance limit, so a requested apply does
// emit.
void TranslationPanel::reset(bool emit_apply) {
  restore_state(TranslationState{});
  if (emit_apply) _apply();
}

// Shows a state without emitting apply_requested. The boxes limit what they take: a count of 150
// becomes 100 and offsets are rounded to four decimals, so state() can differ from what was passed
// in.
void TranslationPanel::restore_state(const TranslationState& state) {
  for (std::size_t i = 0; i < 3; ++i) {
    // With signals blocked, the summary is not recomputed from a half-restored mix of old and new
    // values; the single refresh at the end replaces those calls.
    const QSignalBlocker count_blocker(count_boxes_[i]);
    const QSignalBlocker offset_blocker(offset_boxes_[i]);
    count_boxes_[i]->setValue(state.counts[i]);
    offset_boxes_[i]->setValue(state.offset[i]);
  }
  {
    const QSignalBlocker blocker(center_check_);
    center_check_->setChecked(state.centered);
  }
  _refresh_summary();
}

void TranslationPanel::set_controls_enabled(bool enabled) {
  // The Apply button is not set here, because it also depends on the instance limit.
  // _refresh_summary combines the two conditions, so the flag must be stored before it is called.
  controls_enabled_ = enabled;
  for (auto* box : count_boxes_) box->setEnabled(enabled);
  for (auto* box : offset_boxes_) box->setEnabled(enabled);
  center_check_->setEnabled(enabled);
  reset_button_->setEnabled(enabled);
  _refresh_summary();
}

void TranslationPanel::_apply() {
  const TranslationState current = state();
  // Repeats the limit behind the button's enabled state, because reset() also calls this method
  // directly. Above the limit nothing is emitted.
  if (current.instance_count() > MAX_PREVIEW_INSTANCES) return;
  emit apply_requested(current);
}

void TranslationPanel::_refresh_summary() {
  const TranslationState current = state();
  const std::int64_t instances = current.instance_count();
  output_cells_value_->setText(_count(instances));
  source_copies_value_->setText(_count(current.periodic_source_count()));

  // The folded offset is shown, so an entry of 0.5 appears here as -0.5.
  const auto phase = current.effective_offset();
  effective_offset_value_->setText(
      QStringList{_general(phase[0], 4), _general(phase[1], 4), _general(phase[2], 4)}.join(", "));

  QStringList spans;
  // Three cells of length 2.5 give a span of 7.5 along that axis.
  for (std::size_t i = 0; i < 3; ++i) spans << _general(current.counts[i] * cell_lengths_[i], 6);
  lattice_span_value_->setText(spans.join(" × ") + " " + unit_symbol_);

  const auto [lower, upper] = current.fractional_bounds();
  const std::array<const char*, 3> axes{"U", "V", "W"};
  QStringList bounds;
  for (int i = 0; i < 3; ++i) {
    bounds << QString("%1: %2…%3").arg(axes[static_cast<std::size_t>(i)], _general(lower[i], 4), _general(upper[i], 4));
  }
  fractional_bounds_value_->setText(bounds.join("\n"));

  if (face_count_) {
    // A binary STL has an 80-byte header, a 4-byte triangle count and 50 bytes per triangle: 1000
    // faces in 8 cells give 84 + 400,000 = 400,084 bytes. It is an estimate, because clipping at
    // the box changes the real number of faces. Working in double avoids integer overflow.
    const double bytes = 84.0 + 50.0 * static_cast<double>(*face_count_) * static_cast<double>(instances);
    stl_size_value_->setText(QString::fromStdString(_format_bytes(bytes)));
  } else {
    stl_size_value_->setText("available after smoothing");
  }

  // The limit itself is allowed: 10 × 10 × 10 passes, 11 × 10 × 10 = 1100 shows the warning.
  const bool valid = instances <= MAX_PREVIEW_INSTANCES;
  if (valid) {
    warning_label_->clear();
    warning_label_->hide();
  } else {
    warning_label_->setText(QString("The preview is limited to %1 instances. Reduce one or more counts.")
                                .arg(_count(MAX_PREVIEW_INSTANCES)));
    warning_label_->show();
  }
  // Runs at the end of each refresh, so an edit that brings the count back under the limit enables
  // the button again, unless the controls are disabled as a whole.
  apply_button_->setEnabled(valid && controls_enabled_);
}

}  // namespace vgr_app
