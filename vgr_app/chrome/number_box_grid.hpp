#pragma once
// Three captioned number boxes of a details card (cell lengths, angles, counts,
// offsets). They stand side by side in equal columns while every box can show
// its whole text there; when a value is too wide for a third of the row, the
// boxes are stacked one per row with the caption beside each, so a value is
// never cut off inside a narrow dock.
#include <array>

#include <QString>
#include <QWidget>

class QAbstractSpinBox;
class QGridLayout;
class QLabel;

namespace vgr_app {

class NumberBoxGrid : public QWidget {
  Q_OBJECT

 public:
  static constexpr int SPACING = 6;

  NumberBoxGrid(const std::array<QString, 3>& captions, const std::array<QAbstractSpinBox*, 3>& boxes,
                QWidget* parent = nullptr);

  bool is_stacked() const { return stacked_; }
  // The width a box needs to show its current text in full.
  static int text_width_needed(const QAbstractSpinBox* box);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _update_arrangement();
  void _arrange(bool stacked);

  std::array<QLabel*, 3> labels_{};
  std::array<QAbstractSpinBox*, 3> boxes_{};
  QGridLayout* grid_ = nullptr;
  bool stacked_ = false;
};

}  // namespace vgr_app
