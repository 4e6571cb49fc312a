#pragma once
// The details panel that edits the unit cell and chooses the display unit.
#include <array>

#include <QString>
#include <QWidget>

#include "vgr_app/cell/parameters.hpp"

class QComboBox;
class QDoubleSpinBox;
class QPushButton;

namespace vgr_app {

class CellParametersPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CellParametersPanel(QWidget* parent = nullptr);

  QString display_unit() const;
  // The boxes' lengths in millimetres, their angles and the current unit.
  CellGeometryState state() const;
  // Remembers the imported cell and shows it.
  void set_model(const std::array<double, 3>& lengths_mm, const std::array<double, 3>& angles_deg);
  // Shows a document session's state without emitting anything.
  void restore_state(const CellGeometryState& state, const std::array<double, 3>& original_lengths_mm,
                     const std::array<double, 3>& original_angles_deg);
  void set_controls_enabled(bool enabled);
  // Shows the imported cell; with emit, applies it as "Apply cell geometry" does.
  void reset(bool emit_apply = true);

 signals:
  void apply_requested(const vgr_app::CellGeometryState& state);
  void units_changed(const QString& unit);

 private:
  void _unit_selected(int index);
  void _configure_length_boxes();
  void _show_values(const std::array<double, 3>& lengths_mm, const std::array<double, 3>& angles_deg);
  std::array<double, 3> _lengths_mm() const;

  QString unit_{"mm"};
  std::array<double, 3> original_lengths_mm_{1.0, 1.0, 1.0};
  std::array<double, 3> original_angles_deg_{90.0, 90.0, 90.0};

  QComboBox* unit_combo_{nullptr};
  std::array<QDoubleSpinBox*, 3> length_boxes_{};
  std::array<QDoubleSpinBox*, 3> angle_boxes_{};
  QPushButton* apply_button_{nullptr};
  QPushButton* reset_button_{nullptr};
};

}  // namespace vgr_app
