/*
 * Builds the formula page and keeps its widgets in step with the held model and two flags,
 * controls enabled and busy. A click on the fit button only emits a request with the current
 * settings; the outcome comes back through set_busy and then set_result, clear_result or
 * fitting_failed, which end the busy state. Changes to the flags or the model finish by
 * recomputing which controls are enabled. Restoring a saved state blocks the widgets' signals, so
 * it does not look like a user's choice.
 */
#include "vgr_app/formula/formula_panel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <utility>

#include "vgr_app/chrome/icons.hpp"
#include "vgr_app/chrome/ui_cards.hpp"

namespace vgr_app {

namespace {

// A string_view need not end in a null character, so the length is passed along.
QString _text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The verdict colours: good, acceptable, poor (the theme's danger colour).
QString _verdict_style(const QString& level) {
  if (level == "good") return "color: #8ED081; font-weight: 600;";
  if (level == "acceptable") return "color: #FFD044; font-weight: 600;";
  // Other levels fall through to the poor colour, an unknown one included.
  return "color: #F06A6A; font-weight: 600;";
}

}  // namespace

FormulaPanel::FormulaPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);

  auto* surface_card = new SectionCard("Fourier surface", false, this);
  quality_combo_ = new QComboBox;
  quality_combo_->setObjectName("quality_combo");
  // The label is shown and the key travels as item data, which is what settings() and
  // restore_state() look up.
  for (const auto& profile : QUALITY_PROFILES) quality_combo_->addItem(_text(profile.label), _text(profile.key));
  // Set before the signal is connected below, so the slot does not run on a half-built panel.
  quality_combo_->setCurrentIndex(quality_combo_->findData(QStringLiteral("balanced")));
  surface_card->add_field("Formula detail", quality_combo_);
  description_note_ = surface_card->add_note(QString());
  description_note_->setObjectName("description_note");
  reference_mesh_check_ = new QCheckBox("Include smoothed reference mesh");
  reference_mesh_check_->setObjectName("reference_mesh_check");
  reference_mesh_check_->setToolTip("Adds the exact smoothed triangle mesh to the WL file for comparison.");
  surface_card->add_content(reference_mesh_check_);
  surface_card->add_note(
      "The fit uses fractional coordinates, so periodicity is exact. It is calculated independently and never "
      "changes the VTK model.");
  layout->addWidget(surface_card);

  report_card_ = new SectionCard("Formula report", true, this);
  status_value_ = named_information_value("status_value");
  basis_value_ = named_information_value("basis_value");
  error_value_ = named_information_value("error_value");
  normal_value_ = named_information_value("normal_value");
  time_value_ = named_information_value("time_value");
  report_card_->add_field("Status", status_value_);
  report_card_->add_field("Fourier basis", basis_value_);
  report_card_->add_field("Surface error", error_value_);
  report_card_->add_field("Normal fit", normal_value_);
  report_card_->add_field("Fitting time", time_value_);
  layout->addWidget(report_card_);

  fit_button_ = new QPushButton(ui_icon("apply"), "Fit formula", this);
  fit_button_->setObjectName("fit_button");
  fit_button_->setDefault(true);
  layout->addWidget(fit_button_);
  export_button_ = new QPushButton(ui_icon("export"), "Export .wl…", this);
  export_button_->setObjectName("export_button");
  export_button_->setToolTip("Export the formula as a Wolfram Language source file");
  layout->addWidget(export_button_);
  layout->addStretch(1);

  connect(quality_combo_, &QComboBox::currentIndexChanged, this, &FormulaPanel::_quality_changed);
  connect(fit_button_, &QPushButton::clicked, this, [this] {
    // Checks the flags again at the click, so no second fit is requested while one is running.
    if (controls_enabled_ && !busy_) emit fit_requested(settings());
  });
  connect(export_button_, &QPushButton::clicked, this, &FormulaPanel::export_requested);

  // The preselected profile was set without the slot, so its description is filled in by hand. The
  // controls stay off until the owner enables them.
  _refresh_description();
  clear_result();
  set_controls_enabled(false);
}

FourierFormulaSettings FormulaPanel::settings() const {
  FourierFormulaSettings current;
  const QString key = quality_combo_->currentData().toString();
  // Without a selected item the data is an invalid variant and the key comes out empty.
  current.quality = key.isEmpty() ? std::string("balanced") : key.toStdString();
  current.include_reference_mesh = reference_mesh_check_->isChecked();
  return current;
}

void FormulaPanel::restore_state(const std::optional<FourierFormulaSettings>& settings, FormulaModelPtr model,
                                 bool enabled) {
  if (settings) {
    const int index = quality_combo_->findData(QString::fromStdString(settings->quality));
    // findData gives -1 for a key that is not in the list; the selection is then kept.
    if (index >= 0) {
      // Unblocked, the change would reach _quality_changed while model_ still holds the previous
      // tab's model, and emit fit_settings_changed.
      const QSignalBlocker blocker(quality_combo_);
      quality_combo_->setCurrentIndex(index);
    }
    const QSignalBlocker blocker(reference_mesh_check_);
    reference_mesh_check_->setChecked(settings->include_reference_mesh);
    // The blocked signal would have done this.
    _refresh_description();
  }
  // Both branches end the busy state, so a fit still running needs set_busy after this call.
  if (model) {
    set_result(std::move(model));
  } else {
    clear_result();
  }
  set_controls_enabled(enabled);
}

void FormulaPanel::set_controls_enabled(bool enabled) {
  controls_enabled_ = enabled;
  _apply_enabled_states();
}

void FormulaPanel::set_busy() {
  // Only the status line changes: an earlier model and its figures stay, but export is off until
  // the fit ends.
  busy_ = true;
  _set_status("Fitting…", QString());
  _apply_enabled_states();
}

void FormulaPanel::set_result(FormulaModelPtr model) {
  model_ = std::move(model);
  busy_ = false;
  if (!model_) {
    clear_result();
    return;
  }
  _set_status(QString::fromStdString(model_->quality_label()), QString::fromStdString(model_->quality_level()));
  basis_value_->setText(QString::fromStdString(formula_basis_text(*model_)));
  error_value_->setText(QString::fromStdString(formula_error_text(*model_)));
  normal_value_->setText(QString::fromStdString(formula_alignment_text(*model_)));
  time_value_->setText(QString::fromStdString(formula_time_text(*model_)));
  _apply_enabled_states();
}

void FormulaPanel::clear_result(const QString& message) {
  model_.reset();
  busy_ = false;
  _set_status(message, QString());
  for (QLabel* label : {basis_value_, error_value_, normal_value_, time_value_}) label->setText("—");
  _apply_enabled_states();
}

void FormulaPanel::fitting_failed() {
  busy_ = false;
  status_value_->setText("Fit failed");
  status_value_->setStyleSheet(_verdict_style("poor"));
  // Coloured like a poor fit but without a level, since no fit was judged. The invalid variant
  // removes the property.
  status_value_->setProperty("formulaQuality", QVariant());
  _apply_enabled_states();
}

void FormulaPanel::_quality_changed() {
  _refresh_description();
  // Without a model there is no shown fit that the new choice could outdate.
  if (model_) emit fit_settings_changed();
}

void FormulaPanel::_refresh_description() {
  description_note_->setText(_text(quality_profile(settings().quality).description));
}

// A verdict level colours the text and is kept as the label's
// `formulaQuality` property; without one the text is plain.
void FormulaPanel::_set_status(const QString& text, const QString& level) {
  status_value_->setText(text);
  if (level.isEmpty()) {
    status_value_->setStyleSheet(QString());
    status_value_->setProperty("formulaQuality", QVariant());
  } else {
    status_value_->setStyleSheet(_verdict_style(level));
    status_value_->setProperty("formulaQuality", level);
  }
}

void FormulaPanel::_apply_enabled_states() {
  const bool active = controls_enabled_ && !busy_;
  quality_combo_->setEnabled(active);
  reference_mesh_check_->setEnabled(active);
  fit_button_->setEnabled(active);
  // Export also needs a model; a fit needs only the free controls.
  export_button_->setEnabled(active && model_ != nullptr);
}

}  // namespace vgr_app
