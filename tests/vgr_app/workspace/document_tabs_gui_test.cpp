// The file tab strip: adding never reports a current change, ids follow the
// order on screen, and each close button names its own tab after a drag.
#include "vgr_app/workspace/document_tabs.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>

namespace vgr_app {
namespace {

TEST(DocumentTabStripTest, TabsCarryTheirSessionsThroughMovesAndRemovals) {
  DocumentTabStrip strip;
  EXPECT_EQ(strip.objectName(), "DocumentTabStrip");
  EXPECT_EQ(strip.height(), 39);
  EXPECT_EQ(strip.new_button->toolTip(), "Open another LQX file");
  QSignalSpy current(&strip, &DocumentTabStrip::current_session_changed);
  QSignalSpy close(&strip, &DocumentTabStrip::close_session_requested);
  QSignalSpy open(&strip, &DocumentTabStrip::new_document_requested);

  EXPECT_EQ(strip.add_session(7, "a.lqx", "/data/a.lqx"), 0);
  EXPECT_EQ(strip.add_session(9, "b.lqx", "/data/b.lqx"), 1);
  EXPECT_EQ(strip.add_session(12, "c.lqx", "/data/c.lqx"), 2);
  EXPECT_EQ(current.count(), 0);  // not even for the first tab becoming current
  EXPECT_EQ(strip.tab_bar->tabToolTip(1), "/data/b.lqx");
  EXPECT_EQ(strip.session_id(3), std::nullopt);
  EXPECT_EQ(strip.session_id(-1), std::nullopt);
  EXPECT_EQ(strip.index_for_session(5), -1);

  strip.set_current_session(12);
  ASSERT_EQ(current.count(), 1);
  EXPECT_EQ(current.takeFirst().at(0).value<std::optional<int>>(), std::optional<int>(12));

  strip.tab_bar->moveTab(0, 2);
  EXPECT_EQ(strip.session_ids(), (QList<int>{9, 12, 7}));
  auto* button = qobject_cast<QToolButton*>(strip.tab_bar->tabButton(2, QTabBar::RightSide));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->objectName(), "DocumentTabCloseButton");
  EXPECT_EQ(button->toolTip(), "Close a.lqx");
  button->click();
  ASSERT_EQ(close.count(), 1);
  EXPECT_EQ(close.takeFirst().at(0).toInt(), 7);

  strip.remove_session(9);
  strip.remove_session(42);  // no such tab
  EXPECT_EQ(strip.session_ids(), (QList<int>{12, 7}));
  strip.new_button->click();
  EXPECT_EQ(open.count(), 1);
}

}  // namespace
}  // namespace vgr_app
