#pragma once
// A push button that shows one colour and edits it with Qt's colour chooser.
#include <QColor>
#include <QPushButton>

namespace vgr_app {

class ColorButton : public QPushButton {
  Q_OBJECT

 public:
  explicit ColorButton(const QColor& color, QWidget* parent = nullptr);

  QColor color() const;
  // "#" and six lower-case hexadecimal digits.
  QString color_name() const;
  void set_color(const QColor& color);

 private:
  void _choose_color();
  void _refresh();

  QColor color_;
};

}  // namespace vgr_app
