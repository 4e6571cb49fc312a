/*
 * Lets the user set wall thickness, method and inversion, and shows the limit, the jobs' state and
 * their results. It runs no job itself: buttons emit signals, and the owner answers through the
 * public setters. User edits go into model_, which holds lengths in millimetres, and the widgets
 * are rewritten from it. Once the signals are connected, code that changes a watched widget blocks
 * its signals, so the change is not taken for a user's edit. busy_ locks the inputs when a job
 * starts, until set_result, clear_result or set_controls_enabled releases it.
 */
#include "vgr_app/solids/thickness_panel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "vgr_app/cell/parameters.hpp"
#include "vgr_app/chrome/button_row_layout.hpp"
#include "vgr_app/chrome/icons.hpp"
#include "vgr_app/chrome/ui_cards.hpp"
#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_app/solids/thickness_job.hpp"

namespace vgr_app {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString _q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const char* const MESH_INVERSION_NOTE =
    "The thickened surface is subtracted from the unit cell. The remaining complementary volume is generated as a "
    "closed Binary STL mesh.";
const char* const NURBS_INVERSION_NOTE =
    "The NURBS Solid is subtracted from the translated unit-cell CAD Solid. Each resulting component remains an exact "
    "B-Rep and exports separately as STEP.";

// SOLID_METHODS describes methods and the job's table runs them; the combo offers only keys found
// in both.
bool _runnable(std::string_view key) {
  const auto methods = available_solid_methods();
  return std::find(methods.begin(), methods.end(), key) != methods.end();
}

}  // namespace

ThicknessPanel::ThicknessPanel(QWidget* parent) : QWidget(parent) {
  // ThicknessState travels in the generate and search signals, and registering it lets Qt copy it
  // through a queued connection to another thread.
  qRegisterMetaType<ThicknessState>();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);

  auto* wall_card = new SectionCard("Wall thickness", false, this);
  thickness_input_ = new QDoubleSpinBox;
  thickness_input_->setObjectName("thickness_input");
  thickness_input_->setAlignment(Qt::AlignRight);
  thickness_input_->setSingleStep(0.1);
  // Starting values only: _update_input replaces the decimals, range and tooltip with ones that
  // fit the unit and the safe limit.
  thickness_input_->setDecimals(4);
  thickness_input_->setRange(0.0001, 1e15);
  thickness_input_->setToolTip("Maximum 4 decimal places");
  wall_card->add_field("Total thickness", thickness_input_);
  limit_check_ = new QCheckBox("Limit to safe thickness");
  limit_check_->setObjectName("limit_check");
  // Ticked before the signals are connected, so no handler runs here.
  limit_check_->setChecked(true);
  wall_card->add_content(limit_check_);
  limit_note_ = wall_card->add_note("Maximum safe thickness: calculating…");
  limit_note_->setObjectName("limit_note");

  limit_activity_ = new QWidget;
  auto* activity = new QHBoxLayout(limit_activity_);
  activity->setContentsMargins(0, 0, 0, 0);
  activity->setSpacing(6);
  limit_progress_ = new QProgressBar;
  limit_progress_->setObjectName("limit_progress");
  limit_progress_->setRange(0, 100);
  limit_progress_->setTextVisible(false);
  limit_progress_->setFixedHeight(5);
  limit_progress_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  activity->addWidget(limit_progress_, 1);
  cancel_limit_button_ = new QPushButton("Cancel");
  cancel_limit_button_->setObjectName("cancel_limit_button");
  activity->addWidget(cancel_limit_button_);
  recalculate_limit_button_ = new QPushButton("Calculate safe limit");
  recalculate_limit_button_->setObjectName("recalculate_limit_button");
  activity->addWidget(recalculate_limit_button_);
  // The row is kept as well as its content, so that _update_limit_note can hide it whole and leave
  // no empty gap in the card.
  limit_activity_row_ = wall_card->add_content(limit_activity_);

  // Optional: only a click on "Find thickness" uses the target.
  auto* search = new QWidget;
  auto* search_layout = new QHBoxLayout(search);
  search_layout->setContentsMargins(0, 0, 0, 0);
  search_layout->setSpacing(6);
  volume_fraction_input_ = new QDoubleSpinBox;
  volume_fraction_input_->setObjectName("volume_fraction_input");
  volume_fraction_input_->setAlignment(Qt::AlignRight);
  // Decimals come first because the spin box rounds its range and value to them, and the range
  // comes before the value because it clamps it.
  volume_fraction_input_->setDecimals(3);
  volume_fraction_input_->setSingleStep(0.01);
  volume_fraction_input_->setRange(VOLUME_FRACTION_INPUT_MINIMUM, VOLUME_FRACTION_INPUT_MAXIMUM);
  volume_fraction_input_->setValue(VOLUME_FRACTION_INPUT_DEFAULT);
  volume_fraction_input_->setToolTip(VOLUME_FRACTION_TOOLTIP);
  search_layout->addWidget(volume_fraction_input_, 1);
  find_thickness_button_ = new QPushButton(FIND_THICKNESS_LABEL);
  find_thickness_button_->setObjectName("find_thickness_button");
  find_thickness_button_->setToolTip(VOLUME_FRACTION_TOOLTIP);
  search_layout->addWidget(find_thickness_button_);
  cancel_search_button_ = new QPushButton("Cancel");
  cancel_search_button_->setObjectName("cancel_search_button");
  search_layout->addWidget(cancel_search_button_);
  volume_fraction_row_ = wall_card->add_field(VOLUME_FRACTION_CAPTION, search);

  method_combo_ = new QComboBox;
  method_combo_->setObjectName("method_combo");
  for (const SolidMethod& method : SOLID_METHODS) {
    // The key is stored as item data beside the label. Selections are found and read by this key,
    // so labels can be reworded freely.
    if (_runnable(method.key)) method_combo_->addItem(_q(method.label), _q(method.key));
  }
  method_row_ = wall_card->add_field("Solidification method", method_combo_);
  method_note_ = wall_card->add_note(QString());
  method_note_->setObjectName("method_note");
  layout->addWidget(wall_card);

  material_card_ = new SectionCard("Material region", false, this);
  inversion_check_ = new QCheckBox("Inversion");
  inversion_check_->setObjectName("inversion_check");
  inversion_check_->setToolTip("Subtract the thickened surface from the translated unit-cell volume");
  material_card_->add_content(inversion_check_);
  inversion_note_ = material_card_->add_note(MESH_INVERSION_NOTE);
  inversion_note_->setObjectName("inversion_note");
  layout->addWidget(material_card_);

  nurbs_card_ = new SectionCard("NURBS surface", true, this);
  nurbs_status_ = named_information_value("nurbs_status_value");
  nurbs_patches_ = named_information_value("nurbs_patches_value");
  nurbs_accuracy_ = named_information_value("nurbs_accuracy_value");
  nurbs_export_ = named_information_value("nurbs_export_value");
  nurbs_card_->add_field("Status", nurbs_status_);
  nurbs_card_->add_field("CAD patches", nurbs_patches_);
  nurbs_card_->add_field("Fit accuracy", nurbs_accuracy_);
  nurbs_card_->add_field("Export", nurbs_export_);
  auto* show_row = new ButtonRowLayout(6);
  show_surface_button_ = new QPushButton("Show NURBS surface");
  show_solid_button_ = new QPushButton("Show solid");
  show_row->addWidget(show_surface_button_, 1);
  show_row->addWidget(show_solid_button_, 1);
  nurbs_card_->add_content(show_row);
  export_surface_button_ = new QPushButton("Export NURBS surface STEP");
  nurbs_card_->add_content(export_surface_button_);
  // Shown only while a NURBS Surface job runs, like the solid job's Cancel.
  cancel_nurbs_surface_button_ = new QPushButton("Cancel");
  cancel_nurbs_surface_button_->setObjectName("cancel_nurbs_surface_button");
  nurbs_card_->add_content(cancel_nurbs_surface_button_);
  layout->addWidget(nurbs_card_);

  result_card_ = new SectionCard("Solid result", true, this);
  // Each row holds the address of a member pointer, so the loop below both creates the label and
  // fills the member. The order of the rows is the order on the card.
  const struct {
    QLabel** label;
    const char* name;
    const char* caption;
  } result_rows[] = {
      {&result_status_, "result_status_value", "Status"},
      {&result_representation_, "result_representation_value", "Representation"},
      {&result_material_, "result_material_value", "Material region"},
      {&result_construction_, "result_construction_value", "Construction"},
      {&result_mesh_, "result_mesh_value", "Display mesh"},
      {&result_volume_, "result_volume_value", "Volume"},
      {&result_volume_fraction_, "result_volume_fraction_value", "Volume fraction"},
      {&result_validation_, "result_validation_value", "Validation"},
      {&result_export_, "result_export_value", "Export"},
      {&result_time_, "result_time_value", "Calculation time"},
  };
  for (const auto& row : result_rows) {
    *row.label = named_information_value(row.name);
    result_card_->add_field(row.caption, *row.label);
  }
  layout->addWidget(result_card_);

  parts_card_ = new SectionCard("Inversion parts", true, this);
  part_combo_ = new QComboBox;
  part_combo_->setObjectName("part_combo");
  parts_card_->add_field("Visible part", part_combo_);
  part_volume_ = named_information_value("part_volume_value");
  part_area_ = named_information_value("part_area_value");
  part_mesh_ = named_information_value("part_mesh_value");
  parts_card_->add_field("Volume", part_volume_);
  parts_card_->add_field("Surface area", part_area_);
  parts_card_->add_field("Display mesh", part_mesh_);
  export_part_button_ = new QPushButton(ui_icon("export"), "Export selected part…");
  export_part_button_->setObjectName("export_part_button");
  parts_card_->add_content(export_part_button_);
  layout->addWidget(parts_card_);

  auto* generate_row = new ButtonRowLayout(6);
  generate_button_ = new QPushButton(ui_icon("thickness_primary"), "Generate solid", this);
  generate_button_->setObjectName("generate_button");
  generate_button_->setDefault(true);
  generate_row->addWidget(generate_button_, 1);
  // Shown only while a solid job runs, like the search's Cancel.
  cancel_generation_button_ = new QPushButton("Cancel", this);
  cancel_generation_button_->setObjectName("cancel_generation_button");
  generate_row->addWidget(cancel_generation_button_);
  layout->addLayout(generate_row);
  remove_button_ = new QPushButton(ui_icon("remove"), "Remove generated solid", this);
  remove_button_->setObjectName("remove_button");
  layout->addWidget(remove_button_);
  layout->addStretch(1);

  // The box shows the display unit while the model keeps millimetres: with 10 mm to a unit, an
  // entry of 0.05 is stored as 0.5.
  connect(thickness_input_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    model_.thickness_edited(value * millimetres_per_unit(model_.unit_key));
  });
  // The model gets the value shown before the switch. The box is rebuilt afterwards, because the
  // limit decides its range.
  connect(limit_check_, &QCheckBox::toggled, this, [this](bool checked) {
    model_.limit_toggled(checked, _input_mm());
    _update_input();
    _apply_enabled_states();
  });
  connect(method_combo_, &QComboBox::currentIndexChanged, this, [this] {
    const QString key = method_combo_->currentData().toString();
    // A combo without a current item yields an empty key, and the model then keeps the method it
    // has.
    if (!key.isEmpty()) model_.method = key.toStdString();
    _method_changed();
  });
  connect(inversion_check_, &QCheckBox::toggled, this, [this](bool checked) { model_.inversion = checked; });
  connect(cancel_limit_button_, &QPushButton::clicked, this, &ThicknessPanel::cancel_limit_requested);
  connect(recalculate_limit_button_, &QPushButton::clicked, this, &ThicknessPanel::recalculate_limit_requested);
  connect(show_surface_button_, &QPushButton::clicked, this, &ThicknessPanel::show_surface_requested);
  connect(show_solid_button_, &QPushButton::clicked, this, &ThicknessPanel::show_solid_requested);
  connect(export_surface_button_, &QPushButton::clicked, this, &ThicknessPanel::export_surface_requested);
  connect(remove_button_, &QPushButton::clicked, this, &ThicknessPanel::remove_requested);
  connect(find_thickness_button_, &QPushButton::clicked, this, [this] {
    const double target = target_volume_fraction();
    // The button's state dates from the last _apply_enabled_states and the target may have been
    // edited since, so the condition is tested again with the value actually sent.
    if (!busy_ && model_.volume_fraction_search_enabled(target)) {
      emit volume_fraction_search_requested(state(), target);
    }
  });
  connect(cancel_search_button_, &QPushButton::clicked, this,
          &ThicknessPanel::cancel_volume_fraction_search_requested);
  connect(cancel_generation_button_, &QPushButton::clicked, this, [this] {
    // One request is enough; the job ends at its next check.
    cancel_generation_button_->setEnabled(false);
    emit cancel_generation_requested();
  });
  connect(cancel_nurbs_surface_button_, &QPushButton::clicked, this, [this] {
    cancel_nurbs_surface_button_->setEnabled(false);
    emit cancel_nurbs_surface_requested();
  });
  connect(generate_button_, &QPushButton::clicked, this, [this] {
    const ThicknessState current = state();
    if (current.thickness_mm > 0.0) {
      // The thickness sent to the job becomes the wanted one, so later refreshes show it and not
      // an earlier, larger wish that the box's range had cut down.
      model_.wanted_thickness_mm = current.thickness_mm;
      emit generate_requested(current);
    }
  });
  connect(part_combo_, &QComboBox::currentIndexChanged, this, [this] {
    _update_part_values();
    emit component_selected(selected_component());
  });
  connect(export_part_button_, &QPushButton::clicked, this, [this] {
    const int index = selected_component();
    // With "All parts" selected the index is -1 and nothing is emitted, since this export is for a
    // single part.
    if (index >= 0) emit export_component_requested(index);
  });

  // These calls come last because they write to widgets of every card, all of which must exist by
  // now. They leave the panel empty and locked until a model arrives.
  clear_result();
  _method_changed();
  set_controls_enabled(false);
  _update_limit_note();
}

double ThicknessPanel::target_volume_fraction() const { return volume_fraction_input_->value(); }

// Starting a search locks the inputs. Ending it only swaps the buttons back: busy_ stays set until
// a result, a clear or set_controls_enabled releases it.
void ThicknessPanel::set_volume_fraction_searching(bool searching) {
  searching_ = searching;
  if (searching) busy_ = true;
  _apply_enabled_states();
}

void ThicknessPanel::set_generating(bool generating) {
  generating_ = generating;
  if (generating) busy_ = true;
  _apply_enabled_states();
  // Cancel is armed only here, because _apply_enabled_states can disable it but never enables it.
  // A button already pressed therefore stays grey through later refreshes in the same job.
  cancel_generation_button_->setEnabled(generating);
}

void ThicknessPanel::set_nurbs_surface_generating(bool generating) {
  nurbs_generating_ = generating;
  if (generating) busy_ = true;
  _apply_enabled_states();
  cancel_nurbs_surface_button_->setEnabled(generating);
}

// Treated like a typed thickness. _update_input then shows it with signals blocked, so the
// rounding of the box does not flow back into the model.
void ThicknessPanel::set_found_thickness(double thickness_mm) {
  model_.thickness_edited(thickness_mm);
  _update_input();
}

double ThicknessPanel::_input_mm() const { return thickness_input_->value() * millimetres_per_unit(model_.unit_key); }

ThicknessState ThicknessPanel::state() const { return model_.state(_input_mm()); }

bool ThicknessPanel::limit_needs_calculation() const {
  return model_.limit_status == "pending" || model_.limit_status == "calculating";
}

// The combo moves silently, and callers run _method_changed themselves. The model takes the key
// even when the combo has no row for it.
void ThicknessPanel::_select_method(const std::string& key) {
  const int index = method_combo_->findData(QString::fromStdString(key));
  if (index >= 0) {
    const QSignalBlocker blocker(method_combo_);
    method_combo_->setCurrentIndex(index);
  }
  model_.method = key;
}

void ThicknessPanel::set_work_mode(const QString& mode) {
  const bool nurbs = mode.compare("nurbs", Qt::CaseInsensitive) == 0;
  model_.work_mode = nurbs ? "nurbs" : "mesh";
  // Read before the combo is emptied, to keep the choice if the new mode offers it. From
  // "faceted", the NURBS mode finds no match and takes row 0; on the way back
  // "nurbs_surface_solid" has no match either, so row 0 selects "mesh" and not "faceted".
  const std::string previous = model_.method;
  {
    const QSignalBlocker blocker(method_combo_);
    method_combo_->clear();
    for (const SolidMethod& method : SOLID_METHODS) {
      const bool in_mode = nurbs ? method.key == NURBS_SURFACE_SOLID : method.key != NURBS_SURFACE_SOLID;
      if (in_mode && _runnable(method.key)) method_combo_->addItem(_q(method.label), _q(method.key));
    }
    const int index = method_combo_->findData(QString::fromStdString(previous));
    method_combo_->setCurrentIndex(index >= 0 ? index : 0);
  }
  const QString key = method_combo_->currentData().toString();
  // The mode's own method stays chosen while it cannot run yet: its job
  // then says so.
  model_.method = !key.isEmpty() ? key.toStdString() : std::string(nurbs ? NURBS_SURFACE_SOLID : MESH_SOLIDIFICATION);
  method_row_->setVisible(!nurbs);
  nurbs_card_->setVisible(nurbs);
  generate_button_->setText(nurbs ? "Generate NURBS solid" : "Generate solid");
  // The combo was refilled with its signals blocked, so the handler that would normally do this
  // has not run.
  _method_changed();
}

// Brings everything that depends on the method in line with the model: notes, visible cards and
// rows, and enabled states. An unknown key just empties the method note.
void ThicknessPanel::_method_changed() {
  const SolidMethod* method = find_solid_method(model_.method);
  method_note_->setText(method ? _q(method->description) : QString());
  material_card_->setVisible(model_.inversion_offered());
  volume_fraction_row_->setVisible(model_.volume_fraction_offered());
  inversion_note_->setText(model_.method == NURBS_SURFACE_SOLID ? NURBS_INVERSION_NOTE : MESH_INVERSION_NOTE);
  _update_limit_note();
  _apply_enabled_states();
}

void ThicknessPanel::set_model(const std::array<double, 3>& cell_lengths_mm) {
  // The model is given the shortest cell length: lengths of 12, 8 and 10 pass on 8.
  model_.set_model(*std::min_element(cell_lengths_mm.begin(), cell_lengths_mm.end()));
  {
    // Blocked because the toggle handler would hand limit_toggled the number still in the box,
    // which belongs to the previous model until _update_input runs below.
    const QSignalBlocker limit_blocker(limit_check_);
    limit_check_->setChecked(true);
    const QSignalBlocker inversion_blocker(inversion_check_);
    inversion_check_->setChecked(false);
  }
  limit_progress_->setValue(0);
  _update_input();
  clear_result();
}

// Rewrites the thickness box from the model, which is needed after a change of unit, limit or
// wanted thickness.
void ThicknessPanel::_update_input() {
  const ThicknessInputRange range =
      thickness_input_range(model_.unit_key, model_.limit_enabled, model_.maximum_safe_mm);
  {
    // Changing the decimals or range can round or clamp the value and emit valueChanged, which
    // would overwrite the wanted thickness. Blocked, a wish of 3 mm stays in the model even when
    // the range cuts the box to 2 mm.
    const QSignalBlocker blocker(thickness_input_);
    thickness_input_->setDecimals(range.decimals);
    thickness_input_->setRange(range.minimum, range.maximum);
    thickness_input_->setToolTip(QString::fromStdString(range.tooltip));
    // Set after the decimals and the range, which would otherwise still be those of the previous
    // unit. With 10 mm to a unit, 2.5 mm is shown as 0.25.
    thickness_input_->setValue(model_.wanted_thickness_mm / millimetres_per_unit(model_.unit_key));
    thickness_input_->setSuffix(" " + QString::fromStdString(unit_symbol(model_.unit_key)));
  }
  _update_limit_note();
}

void ThicknessPanel::_update_limit_note() {
  limit_note_->setText(QString::fromStdString(model_.limit_note()));
  limit_note_->setToolTip(QString::fromStdString(model_.limit_reason.value_or("")));
  const bool cancelled = model_.limit_status == "cancelled";
  limit_progress_->setVisible(model_.limit_calculating);
  cancel_limit_button_->setVisible(model_.limit_calculating);
  recalculate_limit_button_->setVisible(cancelled);
  // The row is needed in two cases: a running calculation shows the bar and Cancel, and a
  // cancelled one shows the button to start again.
  limit_activity_row_->setVisible(model_.limit_calculating || cancelled);
}

void ThicknessPanel::set_limit_calculating() {
  model_.set_limit_calculating();
  limit_progress_->setValue(0);
  _update_input();
  _apply_enabled_states();
}

void ThicknessPanel::set_limit_progress(int value) {
  // Progress that arrives after the calculation has ended is dropped.
  if (!model_.limit_calculating) return;
  // Keeps the bar inside 0 to 100 and from moving back: at 40, a report of 35 leaves 40 and one of
  // 130 gives 100. A new calculation resets it directly.
  limit_progress_->setValue(std::max(limit_progress_->value(), std::clamp(value, 0, 100)));
}

void ThicknessPanel::set_maximum_safe_thickness(std::optional<double> value_mm) {
  model_.set_maximum_safe_thickness(value_mm);
  _update_input();
  _apply_enabled_states();
}

void ThicknessPanel::set_limit_unavailable(const std::optional<std::string>& reason) {
  const bool switched = model_.set_limit_unavailable(reason);
  {
    // The model already knows the limit is off, so the box follows without a call to
    // limit_toggled.
    const QSignalBlocker blocker(limit_check_);
    limit_check_->setChecked(false);
  }
  // On true the model's method is pushed into the combo, and what depends on it is refreshed once
  // by hand.
  if (switched) {
    _select_method(model_.method);
    _method_changed();
  }
  _update_input();
  _apply_enabled_states();
}

void ThicknessPanel::set_limit_cancelled() {
  model_.set_limit_cancelled();
  {
    const QSignalBlocker blocker(limit_check_);
    limit_check_->setChecked(false);
  }
  _update_input();
  _apply_enabled_states();
}

// Clears the flags of all jobs whichever value is passed, so the Cancel buttons disappear too.
// Call it when a job is over, and before announcing the next one.
void ThicknessPanel::set_controls_enabled(bool enabled) {
  model_.controls_enabled = enabled;
  busy_ = false;
  searching_ = false;
  generating_ = false;
  nurbs_generating_ = false;
  _apply_enabled_states();
}

// Derives the enabled states, and the visibility of the job buttons, from the model, the job flags
// and the shown result. Whatever changes one of these has to call it afterwards, since the states
// are not tracked anywhere else.
void ThicknessPanel::_apply_enabled_states() {
  const bool on = model_.has_model && model_.controls_enabled && !busy_;
  thickness_input_->setEnabled(on);
  method_combo_->setEnabled(on);
  limit_check_->setEnabled(on && model_.limit_box_enabled());
  inversion_check_->setEnabled(on && model_.inversion_offered());
  // isHidden tells whether the card itself was hidden. isVisible would also be false while a
  // parent is not on screen, and would disable the combo for that reason alone.
  part_combo_->setEnabled(on && !parts_card_->isHidden());
  export_part_button_->setEnabled(on && !parts_card_->isHidden() && selected_component() >= 0);
  cancel_limit_button_->setEnabled(on && model_.limit_calculating);
  recalculate_limit_button_->setEnabled(on);
  // The displayed text is the condition here, so rewording "Ready" where the status texts are made
  // would leave this button disabled.
  remove_button_->setEnabled(on && result_status_->text() == "Ready");
  // All three buttons, "Show solid" included, wait for a surface record and the NURBS mode.
  const bool surface = on && nurbs_surface_info_.is_object() && model_.work_mode == "nurbs";
  for (QPushButton* button : {show_surface_button_, show_solid_button_, export_surface_button_}) {
    button->setEnabled(surface);
  }
  // Uses the model's own rule and not the common condition above, with busy_ added because the
  // model does not hold that flag.
  generate_button_->setEnabled(!busy_ && model_.generate_enabled());
  volume_fraction_input_->setEnabled(on && model_.volume_fraction_offered());
  find_thickness_button_->setEnabled(on && model_.volume_fraction_search_enabled(target_volume_fraction()));
  find_thickness_button_->setVisible(!searching_);
  cancel_search_button_->setVisible(searching_);
  cancel_search_button_->setEnabled(searching_);
  cancel_generation_button_->setVisible(generating_);
  if (!generating_) cancel_generation_button_->setEnabled(false);
  cancel_nurbs_surface_button_->setVisible(nurbs_generating_);
  if (!nurbs_generating_) cancel_nurbs_surface_button_->setEnabled(false);
}

void ThicknessPanel::set_busy() {
  busy_ = true;
  // Replacing "Ready" also keeps the remove button off until a new result sets the status again.
  result_status_->setText("Generating…");
  nurbs_status_->setText("Generating…");
  _apply_enabled_states();
}

void ThicknessPanel::set_result(const vgr_v2::Record& info) {
  busy_ = false;
  result_info_ = info;
  const ThicknessResultTexts texts = thickness_result_texts(info, model_.unit_key);
  result_status_->setText(QString::fromStdString(texts.status));
  result_representation_->setText(QString::fromStdString(texts.representation));
  result_material_->setText(QString::fromStdString(texts.material_region));
  result_construction_->setText(QString::fromStdString(texts.construction));
  result_mesh_->setText(QString::fromStdString(texts.display_mesh));
  result_volume_->setText(QString::fromStdString(texts.volume));
  result_volume_fraction_->setText(QString::fromStdString(texts.volume_fraction));
  result_validation_->setText(QString::fromStdString(texts.validation));
  result_export_->setText(QString::fromStdString(texts.export_label));
  result_time_->setText(QString::fromStdString(texts.calculation_time));

  // Read before the combo is cleared, to keep the user's part across a new result or a change of
  // unit. If part 1 was selected and the new result has only part 0, nothing matches and row 0,
  // "All parts", is taken.
  const int previous = selected_component();
  const std::vector<std::string> labels = solid_part_labels(info);
  {
    const QSignalBlocker blocker(part_combo_);
    part_combo_->clear();
    if (!labels.empty()) {
      // Data -1 stands for all parts and is also what selected_component returns for an empty
      // combo, so a first result opens on this row.
      part_combo_->addItem("All parts", -1);
      for (std::size_t i = 0; i < labels.size(); ++i) {
        part_combo_->addItem(QString::fromStdString(labels[i]), static_cast<int>(i));
      }
      const int index = part_combo_->findData(previous);
      part_combo_->setCurrentIndex(index >= 0 ? index : 0);
    }
  }
  // Has to precede _apply_enabled_states, which reads whether this card is hidden.
  parts_card_->setVisible(!labels.empty());
  const bool nurbs = info.is_object() && info.value("method_key", std::string()) == NURBS_SURFACE_SOLID;
  export_part_button_->setText(nurbs ? "Export selected part STEP…" : "Export selected part…");
  _update_part_values();
  // A NURBS solid carries the figures of its surface under keys of its own. They are copied to the
  // names the surface card reads, so that card is filled without a separate surface job.
  if (nurbs) {
    vgr_v2::Record surface = vgr_v2::Record::object();
    surface["nurbs_patch_count"] = info.value("surface_patch_count", 0);
    surface["approximation_max_mm"] = info.value("surface_approximation_max_mm", 0.0);
    surface["approximation_rms_mm"] = info.value("surface_approximation_rms_mm", 0.0);
    set_nurbs_surface_result(surface);
  }
  _apply_enabled_states();
}

void ThicknessPanel::clear_result(bool preserve_surface) {
  busy_ = false;
  // A null record marks that there is no result, and set_display_unit then has nothing to redraw.
  result_info_ = nullptr;
  {
    // Emptying the combo would otherwise emit component_selected for a part that is gone.
    const QSignalBlocker blocker(part_combo_);
    part_combo_->clear();
  }
  parts_card_->setVisible(false);
  for (QLabel* label : {part_volume_, part_area_, part_mesh_}) label->setText("—");
  result_status_->setText("Not generated");
  for (QLabel* label : {result_representation_, result_material_, result_construction_, result_mesh_, result_volume_,
                        result_volume_fraction_, result_validation_, result_export_, result_time_}) {
    label->setText("—");
  }
  // With preserve_surface the solid's figures go but the NURBS surface and its buttons stay
  // usable.
  if (!preserve_surface) set_nurbs_surface_result(nullptr);
  _apply_enabled_states();
}

void ThicknessPanel::set_nurbs_surface_result(const vgr_v2::Record& info) {
  // Anything but an object is stored as a null record, so one is_object test elsewhere tells
  // whether a surface exists.
  nurbs_surface_info_ = info.is_object() ? info : vgr_v2::Record();
  const std::vector<std::string> texts = nurbs_surface_texts(nurbs_surface_info_, model_.unit_key);
  // The texts are read by position: status, patches, accuracy, export. nurbs_surface_texts must
  // supply these four for a null record as well.
  nurbs_status_->setText(QString::fromStdString(texts[0]));
  nurbs_patches_->setText(QString::fromStdString(texts[1]));
  nurbs_accuracy_->setText(QString::fromStdString(texts[2]));
  nurbs_export_->setText(QString::fromStdString(texts[3]));
  _apply_enabled_states();
}

void ThicknessPanel::set_display_unit(const std::string& unit_key) {
  if (unit_key == model_.unit_key) return;
  model_.unit_key = unit_key;
  _update_input();
  // The texts are rebuilt from the kept record and not converted from what is shown, so rounding
  // does not build up. A copy is passed because set_result assigns the very member it would
  // otherwise be reading from.
  if (result_info_.is_object()) set_result(vgr_v2::Record(result_info_));
  if (nurbs_surface_info_.is_object()) set_nurbs_surface_result(vgr_v2::Record(nurbs_surface_info_));
}

// Returns -1 both when there are no parts and when "All parts" is chosen, so a value of 0 or more
// means exactly one part.
int ThicknessPanel::selected_component() const {
  if (part_combo_->count() == 0) return -1;
  return part_combo_->currentData().toInt();
}

void ThicknessPanel::_update_part_values() {
  const SolidPartTexts texts = solid_part_texts(result_info_, selected_component(), model_.unit_key);
  part_volume_->setText(QString::fromStdString(texts.volume));
  part_area_->setText(QString::fromStdString(texts.area));
  part_mesh_->setText(QString::fromStdString(texts.display_mesh));
  export_part_button_->setEnabled(texts.exportable && model_.has_model && model_.controls_enabled && !busy_);
}

// Selects a part from code. An index without a row falls back to "All parts", and the signal
// carries what was really selected: asking for 5 among three parts emits -1. Passing false for
// emit_signal avoids an echo when the caller is itself following a selection.
void ThicknessPanel::set_selected_component(int index, bool emit_signal) {
  if (part_combo_->count() > 0) {
    const int found = part_combo_->findData(index);
    const QSignalBlocker blocker(part_combo_);
    part_combo_->setCurrentIndex(found >= 0 ? found : 0);
  }
  _update_part_values();
  if (emit_signal) emit component_selected(selected_component());
}

void ThicknessPanel::restore_state(const std::optional<ThicknessState>& state, const vgr_v2::Record& result_info,
                                   bool has_model, const std::optional<std::string>& unit_key) {
  // The model flag and the unit come first, because the refreshes below read both for texts,
  // ranges and enabled states.
  model_.has_model = has_model;
  if (unit_key) model_.unit_key = *unit_key;
  if (state) {
    model_.restore(*state);
    {
      // The boxes follow the restored model silently; a toggle handler would change the model
      // again halfway through.
      const QSignalBlocker inversion_blocker(inversion_check_);
      inversion_check_->setChecked(state->inversion);
      const QSignalBlocker limit_blocker(limit_check_);
      limit_check_->setChecked(state->limit_enabled);
    }
    _select_method(state->method);
    _update_input();
    _method_changed();
  } else {
    _update_input();
  }
  if (result_info.is_object()) {
    set_result(result_info);
  } else {
    clear_result();
  }
}

}  // namespace vgr_app
