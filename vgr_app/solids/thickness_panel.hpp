#pragma once
// The "Solid" page of the details tabs: the wall thickness with its safe
// limit, the solidification method, the inversion switch, the last solid and
// its inversion parts and, in NURBS mode, the NURBS surface card. It computes
// nothing: it emits requests, and the window feeds results and limit states
// back. State and texts live in ThicknessPanelModel (thickness_state.hpp).
#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <string>

#include "vgr_app/solids/thickness_state.hpp"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace vgr_app {

class SectionCard;

class ThicknessPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ThicknessPanel(QWidget* parent = nullptr);

  void set_work_mode(const QString& mode);
  // A new structure: the automatic default thickness and a limit to come.
  void set_model(const std::array<double, 3>& cell_lengths_mm);
  // Switching tabs or work modes; no signal is emitted.
  void restore_state(const std::optional<ThicknessState>& state, const vgr_v2::Record& result_info, bool has_model,
                     const std::optional<std::string>& unit_key = std::nullopt);
  ThicknessState state() const;
  // A copy of the shown result record; null when none.
  vgr_v2::Record result_info() const { return result_info_; }
  void set_controls_enabled(bool enabled);
  void set_busy();
  void set_result(const vgr_v2::Record& info);
  void clear_result(bool preserve_surface = false);
  void set_nurbs_surface_result(const vgr_v2::Record& info);
  void set_display_unit(const std::string& unit_key);
  std::optional<double> maximum_safe_mm() const { return model_.maximum_safe_mm; }
  bool limit_needs_calculation() const;
  void set_limit_calculating();
  void set_limit_progress(int value);
  void set_maximum_safe_thickness(std::optional<double> value_mm);
  void set_limit_unavailable(const std::optional<std::string>& reason = std::nullopt);
  void set_limit_cancelled();
  // The search for a target volume fraction: running (the panel is busy
  // and offers its Cancel), and the thickness it found, put into the input
  // as if typed.
  void set_volume_fraction_searching(bool searching);
  // A solid job runs (the panel is busy and offers the Cancel beside the
  // generate button), or no longer does.
  void set_generating(bool generating);
  // A NURBS Surface fit or re-placement runs (the NURBS surface card offers
  // its Cancel), or no longer does.
  void set_nurbs_surface_generating(bool generating);
  void set_found_thickness(double thickness_mm);
  double target_volume_fraction() const;
  int selected_component() const;
  void set_selected_component(int index, bool emit_signal = true);

  // Read access for the window's tests.
  const ThicknessPanelModel& panel_model() const { return model_; }

 signals:
  void generate_requested(const vgr_app::ThicknessState& state);
  // The settings (only their inversion matters) and the target.
  void volume_fraction_search_requested(const vgr_app::ThicknessState& state, double target_volume_fraction);
  void cancel_volume_fraction_search_requested();
  void cancel_generation_requested();
  void cancel_nurbs_surface_requested();
  void remove_requested();
  void cancel_limit_requested();
  void recalculate_limit_requested();
  void show_surface_requested();
  void show_solid_requested();
  void export_surface_requested();
  void component_selected(int index);
  void export_component_requested(int index);

 private:
  void _method_changed();
  void _update_input();
  void _update_limit_note();
  void _apply_enabled_states();
  void _update_part_values();
  void _select_method(const std::string& key);
  double _input_mm() const;

  ThicknessPanelModel model_;
  vgr_v2::Record result_info_;
  vgr_v2::Record nurbs_surface_info_;
  bool busy_ = false;
  bool searching_ = false;
  bool generating_ = false;
  bool nurbs_generating_ = false;

  QDoubleSpinBox* thickness_input_ = nullptr;
  QCheckBox* limit_check_ = nullptr;
  QLabel* limit_note_ = nullptr;
  QWidget* limit_activity_ = nullptr;
  QWidget* limit_activity_row_ = nullptr;
  QProgressBar* limit_progress_ = nullptr;
  QPushButton* cancel_limit_button_ = nullptr;
  QPushButton* recalculate_limit_button_ = nullptr;
  QWidget* volume_fraction_row_ = nullptr;
  QDoubleSpinBox* volume_fraction_input_ = nullptr;
  QPushButton* find_thickness_button_ = nullptr;
  QPushButton* cancel_search_button_ = nullptr;
  QWidget* method_row_ = nullptr;
  QComboBox* method_combo_ = nullptr;
  QLabel* method_note_ = nullptr;
  SectionCard* material_card_ = nullptr;
  QCheckBox* inversion_check_ = nullptr;
  QLabel* inversion_note_ = nullptr;
  SectionCard* nurbs_card_ = nullptr;
  QLabel* nurbs_status_ = nullptr;
  QLabel* nurbs_patches_ = nullptr;
  QLabel* nurbs_accuracy_ = nullptr;
  QLabel* nurbs_export_ = nullptr;
  QPushButton* show_surface_button_ = nullptr;
  QPushButton* show_solid_button_ = nullptr;
  QPushButton* export_surface_button_ = nullptr;
  QPushButton* cancel_nurbs_surface_button_ = nullptr;
  SectionCard* result_card_ = nullptr;
  QLabel* result_status_ = nullptr;
  QLabel* result_representation_ = nullptr;
  QLabel* result_material_ = nullptr;
  QLabel* result_construction_ = nullptr;
  QLabel* result_mesh_ = nullptr;
  QLabel* result_volume_ = nullptr;
  QLabel* result_volume_fraction_ = nullptr;
  QLabel* result_validation_ = nullptr;
  QLabel* result_export_ = nullptr;
  QLabel* result_time_ = nullptr;
  SectionCard* parts_card_ = nullptr;
  QComboBox* part_combo_ = nullptr;
  QLabel* part_volume_ = nullptr;
  QLabel* part_area_ = nullptr;
  QLabel* part_mesh_ = nullptr;
  QPushButton* export_part_button_ = nullptr;
  QPushButton* generate_button_ = nullptr;
  QPushButton* cancel_generation_button_ = nullptr;
  QPushButton* remove_button_ = nullptr;
};

}  // namespace vgr_app
