#pragma once
// The details panel that tiles the surface into output cells and shifts it by
// a periodic phase offset, with a live summary of what would be built.
#include <array>
#include <cstdint>
#include <optional>

#include <QString>
#include <QWidget>

#include "vgr_app/cell/translation.hpp"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace vgr_app {

class SectionCard;

class TranslationPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TranslationPanel(QWidget* parent = nullptr);

  TranslationState state() const;
  // Cell lengths already in the display unit; the symbol is kept when not given.
  void set_cell_lengths(const std::array<double, 3>& lengths,
                        const std::optional<QString>& unit_symbol = std::nullopt);
  // The smoothed surface's face count, or none before smoothing.
  void set_surface_face_count(std::optional<std::int64_t> face_count);
  // Counts 1, offsets 0, centring on; with emit, then applied.
  void reset(bool emit_apply = true);
  // Shows a document session's state without emitting anything.
  void restore_state(const TranslationState& state);
  void set_controls_enabled(bool enabled);

 signals:
  void apply_requested(const vgr_app::TranslationState& state);

 private:
  void _apply();
  void _refresh_summary();

  std::array<double, 3> cell_lengths_{1.0, 1.0, 1.0};
  QString unit_symbol_{"mm"};
  std::optional<std::int64_t> face_count_;
  bool controls_enabled_{true};

  std::array<QSpinBox*, 3> count_boxes_{};
  std::array<QDoubleSpinBox*, 3> offset_boxes_{};
  QCheckBox* center_check_{nullptr};
  SectionCard* preview_card_{nullptr};
  QLabel* output_cells_value_{nullptr};
  QLabel* source_copies_value_{nullptr};
  QLabel* effective_offset_value_{nullptr};
  QLabel* lattice_span_value_{nullptr};
  QLabel* fractional_bounds_value_{nullptr};
  QLabel* stl_size_value_{nullptr};
  QLabel* warning_label_{nullptr};
  QPushButton* apply_button_{nullptr};
  QPushButton* reset_button_{nullptr};
};

}  // namespace vgr_app
