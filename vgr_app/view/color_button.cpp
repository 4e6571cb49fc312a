/*
 * A button that wears its own colour: a click opens the chooser, and each accepted change redraws
 * the caption and style sheet from the stored colour.
 */
#include "vgr_app/view/color_button.hpp"

#include <QColorDialog>

namespace vgr_app {

ColorButton::ColorButton(const QColor& color, QWidget* parent) : QPushButton(parent), color_(color) {
  connect(this, &QPushButton::clicked, this, &ColorButton::_choose_color);
  _refresh();
}

QColor ColorButton::color() const { return color_; }

// Alpha is left out here, while color() returns it unchanged.
QString ColorButton::color_name() const { return color_.name(QColor::HexRgb); }

void ColorButton::set_color(const QColor& color) {
  color_ = color;
  _refresh();
}

void ColorButton::_choose_color() {
  const QColor chosen = QColorDialog::getColor(color_, this, "Select color");
  // A dismissed dialog returns an invalid colour, which leaves the current one in place.
  if (chosen.isValid()) set_color(chosen);
}

void ColorButton::_refresh() {
  const QString name = color_name();
  // Dark text on light colours, white text on dark ones.
  const QString foreground = color_.lightnessF() > 0.58 ? "#111111" : "#ffffff";
  setText(name.toUpper());
  setStyleSheet("QPushButton {background-color: " + name + "; color: " + foreground +
                ";border: 1px solid #777; padding: 5px 16px;}");
}

}  // namespace vgr_app
