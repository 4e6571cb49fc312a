#pragma once
// The modal dialog that edits the visualisation palette.
#include <QDialog>

#include "vgr_app/view/visualization_palette.hpp"

class QComboBox;

namespace vgr_app {

class ColorButton;

class VisualizationSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit VisualizationSettingsDialog(const VisualizationPalette& palette, QWidget* parent = nullptr);

  // A new palette from the colour buttons and the selected colouring mode.
  VisualizationPalette palette() const;

 private:
  void _show_palette(const VisualizationPalette& palette);
  void _restore_defaults();

  QComboBox* coloring_box_{nullptr};
  ColorButton* original_button_{nullptr};
  ColorButton* smoothed_button_{nullptr};
  ColorButton* solid_button_{nullptr};
  ColorButton* cell_button_{nullptr};
  ColorButton* mesh_edges_button_{nullptr};
  ColorButton* background_top_button_{nullptr};
  ColorButton* background_bottom_button_{nullptr};
};

}  // namespace vgr_app
