// Shows the themed panels and dialogs in real windows and saves a screenshot
// of each, to check the look by eye.
// Usage: vugra3d-theme-preview [OUTPUT_DIRECTORY]   (default /tmp/vugra3d-theme-preview)
#include <cstdio>
#include <functional>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/chrome/icons.hpp"
#include "vgr_app/chrome/theme.hpp"
#include "vgr_app/chrome/ui_cards.hpp"
#include "vgr_app/formula/formula_panel.hpp"
#include "vgr_app/view/visualization_settings_dialog.hpp"

namespace {

// The names go straight to ui_icon(), so a name here has to match an icon it knows. The order is
// the order of the icon grid in controls_gallery(): 25 names at five to a row fill it exactly.
const char* const ICON_NAMES[] = {"apply", "cell", "copy", "dock_close", "dock_float", "export", "fit",
                                  "info", "open", "open_primary", "plus", "remove", "reset", "screenshot",
                                  "settings", "spin_down", "spin_up", "tab_close", "thickness",
                                  "thickness_primary", "translation", "window_close", "window_maximize",
                                  "window_minimize", "window_restore"};

// A top-level frame of dock width around one panel, as the details dock shows it.
QWidget* in_window(QWidget* panel, int width, int height) {
  // The window is created without a parent, which makes it top-level and leaves it to the caller.
  // Adding the panel to the layout makes the window the panel's parent, so a panel that already
  // sat in another window is moved out of it.
  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel);
  window->resize(width, height);
  return window;
}

// Builds both columns without showing them; save() does that later. The widgets are created
// without a parent and get one when their layout or card takes them in.
QWidget* controls_gallery() {
  auto* window = new QWidget;
  auto* layout = new QHBoxLayout(window);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  layout->addLayout(left);
  layout->addLayout(right);

  auto* card = new vgr_app::SectionCard("Controls");
  auto* line = new QLineEdit("Line edit");
  card->add_field("Line edit", line);
  auto* spin = new QSpinBox;
  spin->setValue(7);
  card->add_field("Spin box", spin);
  auto* disabled_spin = new QDoubleSpinBox;
  disabled_spin->setValue(1.25);
  disabled_spin->setEnabled(false);
  card->add_field("Disabled spin box", disabled_spin);
  auto* combo = new QComboBox;
  combo->addItems({"Millimetres (mm)", "Metres (m)"});
  card->add_field("Combo box", combo);
  // The three boxes share one plain widget, so the card takes them as a single row. Its margins
  // are zero so that they add no indent of their own.
  auto* checks = new QWidget;
  auto* checks_layout = new QVBoxLayout(checks);
  checks_layout->setContentsMargins(0, 0, 0, 0);
  auto* checked = new QCheckBox("Checked");
  checked->setChecked(true);
  auto* disabled_check = new QCheckBox("Disabled");
  disabled_check->setEnabled(false);
  checks_layout->addWidget(checked);
  checks_layout->addWidget(new QCheckBox("Unchecked"));
  checks_layout->addWidget(disabled_check);
  card->add_content(checks, "Check boxes");
  card->add_note("A note below the rows.");
  left->addWidget(card);

  auto* collapsed = new vgr_app::SectionCard("Solid result", true);
  collapsed->add_field("Hidden", vgr_app::information_value());
  collapsed->set_collapsed(true);
  left->addWidget(collapsed);
  auto* expanded = new vgr_app::SectionCard("Expanded card", true);
  expanded->add_field("Value", vgr_app::information_value("A long information value that wraps instead of widening"));
  left->addWidget(expanded);
  // The stretch takes the spare height, so the cards stay together at the top instead of being
  // spread over the column.
  left->addStretch(1);

  auto* buttons = new QGroupBox("Buttons");
  auto* buttons_layout = new QVBoxLayout(buttons);
  buttons_layout->addWidget(new QPushButton(vgr_app::ui_icon("export"), "Normal button"));
  auto* primary = new QPushButton(vgr_app::ui_icon("open_primary"), "Primary button");
  // A dynamic property marks the button, not a class of its own. It is set before the button is
  // first shown, so a style rule that selects on it already applies when Qt polishes the widget.
  primary->setProperty("primary", true);
  buttons_layout->addWidget(primary);
  auto* thickness = new QPushButton(vgr_app::ui_icon("thickness_primary"), "Generate solid");
  thickness->setProperty("primary", true);
  buttons_layout->addWidget(thickness);
  auto* disabled = new QPushButton(vgr_app::ui_icon("reset"), "Disabled button");
  disabled->setEnabled(false);
  buttons_layout->addWidget(disabled);
  auto* progress = new QProgressBar;
  // A new QProgressBar runs from 0 to 100, so this shows as 62 %.
  progress->setValue(62);
  buttons_layout->addWidget(progress);
  right->addWidget(buttons);

  auto* tabs = new QTabBar;
  tabs->addTab("Original");
  tabs->addTab("Smoothed");
  tabs->addTab("Solid");
  right->addWidget(tabs);
  auto* work_modes = new QTabBar;
  // The object name is what sets this tab bar apart from the plain one above; both are ordinary
  // QTabBars.
  work_modes->setObjectName("WorkModeTabs");
  work_modes->addTab("Mesh");
  work_modes->addTab("Faceted");
  work_modes->addTab("NURBS");
  right->addWidget(work_modes);

  // Every asset on the dark window and on an amber primary button.
  auto* icons = new QGroupBox("Icons");
  auto* grid = new QGridLayout(icons);
  int index = 0;
  // An icon takes two cells, one above the other, so a group of five fills two grid rows. Index 7
  // ("info") gives 7 / 5 = 1 and 7 % 5 = 2: the dark button goes to row 2, column 2 and the amber
  // one right below it in row 3.
  for (const char* name : ICON_NAMES) {
    auto* dark = new QToolButton;
    dark->setIcon(vgr_app::ui_icon(name));
    dark->setIconSize(QSize(24, 24));
    dark->setToolTip(name);
    auto* amber = new QPushButton(vgr_app::ui_icon(name), "");
    amber->setProperty("primary", true);
    amber->setIconSize(QSize(20, 20));
    grid->addWidget(dark, (index / 5) * 2, index % 5);
    grid->addWidget(amber, (index / 5) * 2 + 1, index % 5);
    ++index;
  }
  right->addWidget(icons);
  right->addStretch(1);
  window->resize(760, 760);
  return window;
}

// Shows the widget and leaves it open, which the unit popup in main() relies on. A picture that
// cannot be written is reported and returned as false, without stopping the run.
bool save(QWidget* widget, const QString& directory, const QString& name) {
  widget->show();
  widget->raise();
  // No event loop is running, so pending events are handled by hand. Showing a window leads to
  // layout and paint events that can post further ones; the repeated passes give those a chance to
  // be handled before the picture is taken.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QString path = directory + "/" + name + ".png";
  // grab() renders the widget itself instead of copying the screen, so windows left open by
  // earlier calls do not cover it. The .png suffix selects the format.
  const bool ok = widget->grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vgr_app::apply_application_theme(&app);
  const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/vugra3d-theme-preview");
  QDir().mkpath(directory);
  // Collects the results with &=, which does not short-circuit: after a failed picture the later
  // ones are still made, and the exit status becomes 1.
  bool ok = true;

  auto* cell = new vgr_app::CellParametersPanel;
  cell->set_model({12.3456, 12.3456, 20.5}, {90.0, 90.0, 120.0});
  cell->set_controls_enabled(true);
  ok &= save(in_window(cell, 340, 560), directory, "cell_parameters");

  // Large values in angstroms, and the unit list opened.
  auto* cell_angstrom = new vgr_app::CellParametersPanel;
  cell_angstrom->set_model({12.3456, 12.3456, 20.5}, {90.0, 90.0, 120.0});
  cell_angstrom->set_controls_enabled(true);
  // findChild() returns null when no combo box has this object name, and the pointer is used at
  // once, so the name has to stay in step with the panel's.
  auto* units = cell_angstrom->findChild<QComboBox*>("unit_combo");
  // Looks the unit up by its item data, so neither the visible text nor the order of the list
  // matters.
  units->setCurrentIndex(units->findData(QStringLiteral("angstrom")));
  QWidget* angstrom_window = in_window(cell_angstrom, 340, 560);
  ok &= save(angstrom_window, directory, "cell_parameters_angstrom");
  units->showPopup();
  // The open list lives in a top-level window of its own, so a picture of the panel's window would
  // not contain it. The panel has to be on screen first, which the save above sees to.
  ok &= save(units->view()->window(), directory, "unit_popup");
  units->hidePopup();

  // Neither a model nor set_controls_enabled() is given, so the picture shows the panel as its
  // constructor leaves it.
  auto* cell_disabled = new vgr_app::CellParametersPanel;
  ok &= save(in_window(cell_disabled, 340, 560), directory, "cell_parameters_disabled");

  auto* translation = new vgr_app::TranslationPanel;
  vgr_app::TranslationState state;
  state.counts = {2, 2, 1};
  state.offset = {0.25, 0.0, -0.125};
  translation->restore_state(state);
  translation->set_cell_lengths({12.3456, 12.3456, 20.5}, QStringLiteral("mm"));
  translation->set_surface_face_count(1000);
  ok &= save(in_window(translation, 340, 900), directory, "translation");

  auto* collapsed = new vgr_app::TranslationPanel;
  for (auto* card : collapsed->findChildren<vgr_app::SectionCard*>()) {
    // Cards without a toggle button are left as they are. The search covers all descendants, so a
    // toggle inside a nested card would count for the outer card too.
    if (card->findChild<QToolButton*>("PanelSectionToggle") != nullptr) card->set_collapsed(true);
  }
  ok &= save(in_window(collapsed, 340, 560), directory, "translation_collapsed");

  auto* limited = new vgr_app::TranslationPanel;
  vgr_app::TranslationState too_many;
  // The product is 1100, against 4 for the counts of the first translation panel. No face count is
  // set here, so what the panel shows follows from the counts alone.
  too_many.counts = {10, 10, 11};
  limited->restore_state(too_many);
  ok &= save(in_window(limited, 340, 900), directory, "translation_limit");

  // The formula panel before a fit, with a good fit and with a failed refit
  // of a poor one.
  ok &= save(in_window(new vgr_app::FormulaPanel, 340, 640), directory, "formula_disabled");
  // Makes a model by hand, without a fit, with just the figures set below. The largest error is
  // derived as four times the RMS error: 0.3 mm gives 1.2 mm.
  const auto formula_model = [](const char* quality, double rms_mm, double alignment) {
    auto model = std::make_shared<vgr_app::FourierFormulaModel>();
    model->wave_vectors = vgr_app::_wave_vectors(vgr_app::quality_profile(quality).maximum_order);
    model->maximum_order = vgr_app::quality_profile(quality).maximum_order;
    // One constant plus two coefficients per wave vector: 13 vectors would give 27. The wave
    // vectors must be filled in before this line, as their row count is read here.
    model->coefficient_count = 1 + 2 * model->wave_vectors.rows();
    model->quality = quality;
    model->cell_matrix = vgr_v2::CellMatrix::Identity() * 10.0;
    model->rms_error_mm = rms_mm;
    model->maximum_error_mm = 4.0 * rms_mm;
    model->median_normal_alignment = alignment;
    model->elapsed_seconds = 0.1234;
    return model;
  };
  auto* formula = new vgr_app::FormulaPanel;
  formula->restore_state(vgr_app::FourierFormulaSettings{"balanced", true}, formula_model("balanced", 0.00133, 0.9999),
                         true);
  ok &= save(in_window(formula, 340, 640), directory, "formula_good");
  auto* poor = new vgr_app::FormulaPanel;
  poor->restore_state(vgr_app::FourierFormulaSettings{"detailed", false}, formula_model("detailed", 0.3, 0.9), true);
  ok &= save(in_window(poor, 340, 640), directory, "formula_poor");
  // Takes the panel through the calls of a failing fit, with no fit run. The poor model restored
  // above is still its starting point, which makes this a failed refit.
  poor->set_busy();
  poor->fitting_failed();
  // The same panel moves into a new window here, so the formula_poor picture has to be taken
  // before this.
  ok &= save(in_window(poor, 340, 700), directory, "formula_failed");

  // The dialog lives on the stack and is shown by save() with show(), which returns at once;
  // exec() would wait for a user.
  vgr_app::VisualizationSettingsDialog dialog{vgr_app::VisualizationPalette{}};
  ok &= save(&dialog, directory, "visualization_settings");

  ok &= save(controls_gallery(), directory, "controls");

  auto* icon_label = new QLabel;
  icon_label->setPixmap(vgr_app::application_icon().pixmap(128, 128));
  ok &= save(in_window(icon_label, 160, 160), directory, "application_icon");
  // There is no call to app.exec(): the program ends by itself after the last picture.
  return ok ? 0 : 1;
}
