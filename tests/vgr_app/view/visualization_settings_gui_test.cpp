/*
 * Drives the colour button and the settings dialog as live Qt widgets. A click on the button opens
 * a modal chooser and returns only when it closes, so answer_color_dialog has to be armed before
 * the click; its timer then fires inside the chooser's own event loop. The dialog tests pass a
 * palette in, act on the child widgets found by type or object name, and read the outcome back
 * through palette().
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include "vgr_app/view/color_button.hpp"
#include "vgr_app/view/visualization_settings_dialog.hpp"

namespace vgr_app {
namespace {

// Runs `answer` on the colour chooser as soon as the button opens it.
void answer_color_dialog(const std::function<void(QColorDialog*)>& answer) {
  // The timer has no parent and must outlive this function, which returns before a chooser exists.
  // It polls until a visible one turns up and then disposes of itself.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QColorDialog*>(widget);
      if (dialog != nullptr && dialog->isVisible()) {
        // Stopping first keeps a later tick from answering a second time. The timer is still
        // emitting its signal here, so it is deleted later, from the event loop, and not on the
        // spot.
        timer->stop();
        timer->deleteLater();
        answer(dialog);
        return;
      }
    }
  });
  timer->start();
}

TEST(ColorButton, ShowsTheColourNameOnAContrastingText) {
  ColorButton light(QColor("#F1B979"));
  // The label shows upper-case hex, while color_name() gives the lower-case form that
  // QColor::name() produces.
  EXPECT_EQ(light.text(), "#F1B979");
  EXPECT_EQ(light.color_name(), "#f1b979");
  EXPECT_EQ(light.styleSheet(),
            "QPushButton {background-color: #f1b979; color: #111111;border: 1px solid #777; padding: 5px 16px;}");

  ColorButton dark(QColor("#2A2A2A"));
  EXPECT_EQ(dark.text(), "#2A2A2A");
  EXPECT_TRUE(dark.styleSheet().contains("color: #ffffff;"));
  dark.set_color(QColor("#161616"));
  EXPECT_EQ(dark.text(), "#161616");
  EXPECT_EQ(dark.color_name(), "#161616");
}

TEST(ColorButton, ClickEditsWithTheChooserAndCancelKeepsTheColour) {
  ColorButton button(QColor("#888888"));
  QString title;
  answer_color_dialog([&title](QColorDialog* dialog) {
    title = dialog->windowTitle();
    dialog->reject();
  });
  button.click();
  EXPECT_EQ(title, "Select color");
  EXPECT_EQ(button.color_name(), "#888888");

  answer_color_dialog([](QColorDialog* dialog) {
    dialog->setCurrentColor(QColor("#12AB34"));
    dialog->accept();
  });
  button.click();
  EXPECT_EQ(button.color_name(), "#12ab34");
  EXPECT_EQ(button.text(), "#12AB34");
}

TEST(VisualizationSettingsDialog, ShowsThePaletteAndReturnsItInLowerCase) {
  VisualizationPalette palette;
  palette.original = "#ABCDEF";
  palette.coloring_mode = CURVATURE_COLORING;
  VisualizationSettingsDialog dialog(palette);
  EXPECT_EQ(dialog.windowTitle(), "Visualization settings");
  EXPECT_TRUE(dialog.isModal());
  auto* box = dialog.findChild<QComboBox*>("coloring_box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->currentText(), "Absolute mean curvature |H|");

  // Colours come back in lower case even when nobody edited them: the default smoothed colour
  // "#F1B979" returns as "#f1b979". Comparing the result with the input palette by == would
  // therefore fail.
  const VisualizationPalette result = dialog.palette();
  EXPECT_EQ(result.original, "#abcdef");
  EXPECT_EQ(result.smoothed, "#f1b979");
  EXPECT_EQ(result.solid, "#d97b42");
  EXPECT_EQ(result.background_bottom, "#161616");
  EXPECT_EQ(result.coloring_mode, "absolute_mean_curvature");
}

TEST(VisualizationSettingsDialog, UnknownModeShowsSolidColor) {
  VisualizationPalette palette;
  palette.coloring_mode = "rainbow";
  VisualizationSettingsDialog dialog(palette);
  EXPECT_EQ(dialog.findChild<QComboBox*>("coloring_box")->currentText(), "Solid color");
  // Loading a palette keeps an unknown mode, but passing it through the dialog replaces it with
  // "solid".
  EXPECT_EQ(dialog.palette().coloring_mode, "solid");
}

TEST(VisualizationSettingsDialog, RestoreDefaultsResetsEveryEditorWithoutClosing) {
  VisualizationPalette palette;
  // None of these values equals its default, so an editor that the reset skips shows up below.
  palette.original = "#000001";
  palette.smoothed = "#000002";
  palette.solid = "#000003";
  palette.cell = "#000004";
  palette.mesh_edges = "#000005";
  palette.background_top = "#000006";
  palette.background_bottom = "#000007";
  palette.coloring_mode = CURVATURE_COLORING;
  VisualizationSettingsDialog dialog(palette);
  dialog.show();
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  buttons->button(QDialogButtonBox::RestoreDefaults)->click();
  // Visibility is the telling check here: QDialog::Rejected is also 0, so result() alone could not
  // tell an open dialog from a cancelled one.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 0);

  const VisualizationPalette result = dialog.palette();
  EXPECT_EQ(result.original, "#888888");
  EXPECT_EQ(result.smoothed, "#f1b979");
  EXPECT_EQ(result.solid, "#d97b42");
  EXPECT_EQ(result.cell, "#ffc107");
  EXPECT_EQ(result.mesh_edges, "#0a0d0f");
  EXPECT_EQ(result.background_top, "#2a2a2a");
  EXPECT_EQ(result.background_bottom, "#161616");
  EXPECT_EQ(result.coloring_mode, "solid");
  EXPECT_EQ(dialog.findChild<ColorButton*>("smoothed_button")->text(), "#F1B979");

  buttons->button(QDialogButtonBox::Cancel)->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace vgr_app
