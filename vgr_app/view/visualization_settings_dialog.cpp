/*
 * Edits a palette entirely in widgets: the constructor builds the controls and fills them from the
 * given palette, and the result is assembled from their current state on request. Nothing here
 * applies or stores the colours; that is left to the caller. Filling and restoring defaults share
 * one path.
 */
#include "vgr_app/view/visualization_settings_dialog.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "vgr_app/view/color_button.hpp"

namespace vgr_app {

namespace {

QColor _qcolor(const std::string& name) { return QColor(QString::fromStdString(name)); }

// A form label that takes the row's full height, so its text is centred beside
// the tall colour buttons instead of sitting at their top.
QLabel* _form_label(const char* text) {
  // Created without a parent; the label gets one when the form joins the dialog's layout, and is
  // then deleted with the dialog.
  auto* label = new QLabel(text);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  return label;
}

}  // namespace

VisualizationSettingsDialog::VisualizationSettingsDialog(const VisualizationPalette& palette, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Visualization settings");
  setModal(true);

  coloring_box_ = new QComboBox(this);
  coloring_box_->setObjectName("coloring_box");
  // The mode string travels as item data, apart from the visible text. Both the lookup and the
  // read-back use the data, so the wording can change without affecting stored palettes.
  coloring_box_->addItem("Solid color", QString(SOLID_COLORING));
  coloring_box_->addItem("Absolute mean curvature |H|", QString(CURVATURE_COLORING));

  // The buttons start with an invalid colour, which the fill at the end of the constructor
  // replaces.
  auto make_button = [this](const char* name) {
    auto* button = new ColorButton(QColor(), this);
    button->setObjectName(name);
    return button;
  };
  original_button_ = make_button("original_button");
  smoothed_button_ = make_button("smoothed_button");
  solid_button_ = make_button("solid_button");
  cell_button_ = make_button("cell_button");
  mesh_edges_button_ = make_button("mesh_edges_button");
  background_top_button_ = make_button("background_top_button");
  background_bottom_button_ = make_button("background_bottom_button");

  auto* form = new QFormLayout;
  form->addRow(_form_label("Surface coloring:"), coloring_box_);
  form->addRow(_form_label("Original surface:"), original_button_);
  form->addRow(_form_label("Smoothed surface:"), smoothed_button_);
  form->addRow(_form_label("Generated solid:"), solid_button_);
  form->addRow(_form_label("Unit cell:"), cell_button_);
  form->addRow(_form_label("Mesh edges:"), mesh_edges_button_);
  form->addRow(_form_label("Background top:"), background_top_button_);
  form->addRow(_form_label("Background bottom:"), background_bottom_button_);

  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
  // Some platforms put stock pictures on standard buttons; the theme's buttons are text only.
  for (QAbstractButton* button : buttons->buttons()) button->setIcon(QIcon());
  // Accepting or rejecting only closes the dialog with a result code, so the caller has to check
  // that code before using the palette.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Restoring defaults has a reset role, which triggers neither accepted nor rejected, so it needs
  // its own connection and leaves the dialog open.
  connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
          &VisualizationSettingsDialog::_restore_defaults);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // Comes last because it writes to the combo box and all seven buttons, which must exist by then.
  _show_palette(palette);
}

// Starts from a default palette and overwrites all eight fields. It can be called at any time
// while the dialog object exists, also after it has closed.
VisualizationPalette VisualizationSettingsDialog::palette() const {
  VisualizationPalette palette;
  palette.original = original_button_->color_name().toStdString();
  palette.smoothed = smoothed_button_->color_name().toStdString();
  palette.solid = solid_button_->color_name().toStdString();
  palette.cell = cell_button_->color_name().toStdString();
  palette.mesh_edges = mesh_edges_button_->color_name().toStdString();
  palette.background_top = background_top_button_->color_name().toStdString();
  palette.background_bottom = background_bottom_button_->color_name().toStdString();
  palette.coloring_mode = coloring_box_->currentData().toString().toStdString();
  return palette;
}

void VisualizationSettingsDialog::_show_palette(const VisualizationPalette& palette) {
  // A mode that is not in the list shows the first entry.
  const int index = coloring_box_->findData(QString::fromStdString(palette.coloring_mode));
  // findData returns -1 for an unknown mode, and passing that on would clear the selection and
  // make the read-back mode empty. With index 0, such a palette reads back as solid colouring.
  coloring_box_->setCurrentIndex(index >= 0 ? index : 0);
  original_button_->set_color(_qcolor(palette.original));
  smoothed_button_->set_color(_qcolor(palette.smoothed));
  solid_button_->set_color(_qcolor(palette.solid));
  cell_button_->set_color(_qcolor(palette.cell));
  mesh_edges_button_->set_color(_qcolor(palette.mesh_edges));
  background_top_button_->set_color(_qcolor(palette.background_top));
  background_bottom_button_->set_color(_qcolor(palette.background_bottom));
}

// Resets the colouring mode along with the colours, discarding edits in the widgets; saved
// settings stay as they are.
void VisualizationSettingsDialog::_restore_defaults() { _show_palette(VisualizationPalette{}); }

}  // namespace vgr_app
