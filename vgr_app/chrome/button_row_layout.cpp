/*
 * Measures the visible items afresh on each query, without consulting the current direction, so
 * size hints, height-for-width and the final placement agree on when the row becomes a stack.
 */
#include "vgr_app/chrome/button_row_layout.hpp"

#include <algorithm>

namespace vgr_app {

namespace {

struct Extent {
  int total_width = 0;  // natural widths side by side, spacing included
  int widest = 0;       // widest minimum width
  int tallest = 0;
  int stacked_height = 0;
};

Extent _extent(const QBoxLayout& layout) {
  Extent extent;
  bool first = true;
  for (int i = 0; i < layout.count(); ++i) {
    const QLayoutItem* item = layout.itemAt(i);
    // Hidden items report empty and must not claim width or a gap.
    if (item == nullptr || item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    const int gap = first ? 0 : layout.spacing();
    extent.total_width += gap + hint.width();
    extent.stacked_height += gap + hint.height();
    extent.widest = std::max(extent.widest, item->minimumSize().width());
    extent.tallest = std::max(extent.tallest, hint.height());
    first = false;
  }
  return extent;
}

}  // namespace

ButtonRowLayout::ButtonRowLayout(int spacing) : QBoxLayout(QBoxLayout::LeftToRight) {
  // The extents leave margins out, so nonzero margins would break the width comparison.
  setContentsMargins(0, 0, 0, 0);
  setSpacing(spacing);
}

// Two 80-pixel items with spacing 6 need 166: a width of 166 keeps the row, 165 stacks it.
bool ButtonRowLayout::side_by_side(int width) const { return _extent(*this).total_width <= width; }

QSize ButtonRowLayout::sizeHint() const {
  const Extent extent = _extent(*this);
  return {extent.total_width, extent.tallest};
}

QSize ButtonRowLayout::minimumSize() const {
  const Extent extent = _extent(*this);
  // Only the widest item bounds the width, which lets the parent shrink far enough to trigger
  // stacking.
  return {extent.widest, extent.tallest};
}

int ButtonRowLayout::heightForWidth(int width) const {
  const Extent extent = _extent(*this);
  return extent.total_width <= width ? extent.tallest : extent.stacked_height;
}

void ButtonRowLayout::setGeometry(const QRect& rect) {
  const Direction wanted = side_by_side(rect.width()) ? LeftToRight : TopToBottom;
  // The direction must be settled before the base class places the items.
  if (direction() != wanted) setDirection(wanted);
  QBoxLayout::setGeometry(rect);
}

}  // namespace vgr_app
