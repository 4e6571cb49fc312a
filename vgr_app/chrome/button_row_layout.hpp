#pragma once
// Buttons side by side while the width holds them at their natural sizes,
// one above the other when it does not, so a narrow panel neither clips
// their texts nor widens the page (which would make word-wrapped labels
// beside them measure their height at a width they do not get).
#include <QBoxLayout>

namespace vgr_app {

class ButtonRowLayout : public QBoxLayout {
 public:
  explicit ButtonRowLayout(int spacing = 6);

  // True when the visible items are laid out side by side at `width`.
  bool side_by_side(int width) const;

  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  int minimumHeightForWidth(int width) const override { return heightForWidth(width); }
  void setGeometry(const QRect& rect) override;
};

}  // namespace vgr_app
