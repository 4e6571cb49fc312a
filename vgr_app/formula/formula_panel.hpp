#pragma once
// The "Formula" page of the details tabs: the formula detail and reference
// mesh choices, the fit and export requests, and a compact report of the
// shown fit with its coloured verdict. The main window runs the fit and the
// export; this panel only asks for them and shows what it is given.
#include <QMetaType>
#include <QString>
#include <QWidget>
#include <optional>

#include "vgr_app/formula/fourier_formula.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vgr_app {

class SectionCard;

class FormulaPanel : public QWidget {
  Q_OBJECT

 public:
  explicit FormulaPanel(QWidget* parent = nullptr);

  // The selected profile key ("balanced" when none) and the check box.
  FourierFormulaSettings settings() const;
  // The shown model, or null.
  FormulaModelPtr model() const { return model_; }

  // Shows a document tab's state without emitting anything.
  void restore_state(const std::optional<FourierFormulaSettings>& settings, FormulaModelPtr model, bool enabled);
  void set_controls_enabled(bool enabled);
  void set_busy();
  void set_result(FormulaModelPtr model);
  void clear_result(const QString& message = QStringLiteral("Not fitted"));
  // The fit failed; a model shown before stays shown and exportable.
  void fitting_failed();

 signals:
  void fit_requested(const vgr_app::FourierFormulaSettings& settings);
  void export_requested();
  // The user chose another formula detail while a model is shown.
  void fit_settings_changed();

 private:
  void _quality_changed();
  void _refresh_description();
  void _set_status(const QString& text, const QString& level);
  void _apply_enabled_states();

  FormulaModelPtr model_;
  bool controls_enabled_{false};
  bool busy_{false};

  QComboBox* quality_combo_{nullptr};
  QLabel* description_note_{nullptr};
  QCheckBox* reference_mesh_check_{nullptr};
  SectionCard* report_card_{nullptr};
  QLabel* status_value_{nullptr};
  QLabel* basis_value_{nullptr};
  QLabel* error_value_{nullptr};
  QLabel* normal_value_{nullptr};
  QLabel* time_value_{nullptr};
  QPushButton* fit_button_{nullptr};
  QPushButton* export_button_{nullptr};
};

}  // namespace vgr_app

Q_DECLARE_METATYPE(vgr_app::FourierFormulaSettings)
