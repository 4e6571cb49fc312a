/*
 * Switches three captioned boxes between a side-by-side and a stacked grid, depending on whether
 * the widest text fits. Resizes and text changes both lead to _update_arrangement, which measures
 * the boxes and calls _arrange only when the answer differs from stacked_. The boxes must not be
 * null, and adding them to the grid makes them children of this widget.
 */
#include "vgr_app/chrome/number_box_grid.hpp"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QResizeEvent>
#include <QStyle>
#include <QSpinBox>
#include <QStyleOptionSpinBox>

#include "vgr_app/chrome/ui_cards.hpp"

namespace vgr_app {

NumberBoxGrid::NumberBoxGrid(const std::array<QString, 3>& captions, const std::array<QAbstractSpinBox*, 3>& boxes,
                             QWidget* parent)
    : QWidget(parent), boxes_(boxes) {
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(SPACING);
  for (std::size_t i = 0; i < 3; ++i) {
    labels_[i] = field_label(captions[i]);
    // A new value may need another width (the box's line edit reports its
    // changes with signals blocked, so the box's own signal is used).
    if (auto* box = qobject_cast<QDoubleSpinBox*>(boxes_[i])) {
      connect(box, &QDoubleSpinBox::textChanged, this, &NumberBoxGrid::_update_arrangement);
    } else if (auto* box = qobject_cast<QSpinBox*>(boxes_[i])) {
      connect(box, &QSpinBox::textChanged, this, &NumberBoxGrid::_update_arrangement);
    }
  }
  // Gives the grid a first layout before the real width is known; the first resize event corrects
  // it if needed.
  _arrange(false);
}

int NumberBoxGrid::text_width_needed(const QAbstractSpinBox* box) {
  QStyleOptionSpinBox option;
  option.initFrom(box);
  option.frame = box->hasFrame();
  option.buttonSymbols = box->buttonSymbols();
  option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
  if (box->buttonSymbols() != QAbstractSpinBox::NoButtons) {
    option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  }
  // A little room for the cursor, as the box's own size hint leaves.
  const int text = box->fontMetrics().horizontalAdvance(box->text()) + 2;
  return box->style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(text, box->height()), box).width();
}

void NumberBoxGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _update_arrangement();
}

void NumberBoxGrid::_update_arrangement() {
  int widest = 0;
  for (const QAbstractSpinBox* box : boxes_) widest = std::max(widest, text_width_needed(box));
  // All columns are equal, so the widest box decides for all three. With a widest box of 80 the
  // row needs 3 * 80 + 2 * 6 = 252: a width of 252 stays side by side, 251 stacks.
  const bool stacked = 3 * widest + 2 * SPACING > width();
  if (stacked != stacked_) _arrange(stacked);
}

void NumberBoxGrid::_arrange(bool stacked) {
  stacked_ = stacked;
  for (std::size_t i = 0; i < 3; ++i) {
    // Removing takes a widget out of the grid without deleting it, so it can be added again in
    // another cell.
    grid_->removeWidget(labels_[i]);
    grid_->removeWidget(boxes_[i]);
  }
  // Column stretch outlives the widgets in the column. Without this reset, the third column would
  // keep its share of the width when stacked.
  for (int column = 0; column < 3; ++column) grid_->setColumnStretch(column, 0);
  for (int i = 0; i < 3; ++i) {
    QLabel* label = labels_[static_cast<std::size_t>(i)];
    QAbstractSpinBox* box = boxes_[static_cast<std::size_t>(i)];
    if (stacked) {
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      grid_->addWidget(label, i, 0);
      grid_->addWidget(box, i, 1);
    } else {
      label->setAlignment(Qt::AlignCenter);
      grid_->addWidget(label, 0, i);
      grid_->addWidget(box, 1, i);
      grid_->setColumnStretch(i, 1);
    }
  }
  if (stacked) grid_->setColumnStretch(1, 1);
  // -1 returns the spacing to the style's default.
  grid_->setVerticalSpacing(stacked ? SPACING : -1);
}

}  // namespace vgr_app
