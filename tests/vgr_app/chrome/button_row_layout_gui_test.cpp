// The button row in a page narrower than its buttons: stacked at full width
// with the page told the height it needs, side by side again when wide, and
// a hidden button leaving no gap.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "vgr_app/chrome/button_row_layout.hpp"

namespace vgr_app {
namespace {

TEST(ButtonRowLayout, StacksWhenNarrowAndRejoinsWhenWide) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new ButtonRowLayout(6);
  auto* first = new QPushButton("Show the whole surface");
  auto* second = new QPushButton("Show solid");
  auto* third = new QPushButton("Cancel");
  row->addWidget(first, 1);
  row->addWidget(second, 1);
  row->addWidget(third);
  layout->addLayout(row);
  layout->addStretch(1);
  page.show();
  const int natural = first->sizeHint().width() + second->sizeHint().width() + third->sizeHint().width() + 12;
  const int button_height = first->sizeHint().height();
  // Narrower than the buttons together, wider than each.
  const int narrow = first->sizeHint().width() + 20;
  const struct {
    int width;
    bool side_by_side;
  } cases[] = {{natural + 40, true}, {narrow, false}, {natural, true}};
  for (const auto& c : cases) {
    page.resize(c.width, 400);
    QTest::qWait(20);
    EXPECT_EQ(row->side_by_side(c.width), c.side_by_side) << c.width;
    EXPECT_EQ(page.minimumSizeHint().width() <= narrow, true) << "the row must not widen the page";
    for (QPushButton* button : {first, second, third}) {
      EXPECT_GE(button->width(), button->sizeHint().width()) << c.width << " " << button->text().toStdString();
    }
    if (c.side_by_side) {
      EXPECT_EQ(first->y(), second->y()) << c.width;
      EXPECT_EQ(row->heightForWidth(c.width), button_height);
    } else {
      EXPECT_EQ(first->width(), c.width);
      EXPECT_GE(third->y(), second->y() + second->height());
      EXPECT_EQ(row->heightForWidth(c.width), 3 * button_height + 12);
    }
  }
  // A hidden button takes no room: the other two fit side by side again.
  const int two = first->sizeHint().width() + second->sizeHint().width() + 6;
  page.resize(two, 400);
  QTest::qWait(20);
  EXPECT_NE(first->y(), second->y());
  third->hide();
  QTest::qWait(20);
  EXPECT_TRUE(row->side_by_side(two));
  EXPECT_EQ(first->y(), second->y());
}

}  // namespace
}  // namespace vgr_app
