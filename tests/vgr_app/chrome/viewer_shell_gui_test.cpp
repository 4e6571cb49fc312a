// The rounded view panel and the detached view window.
#include "vgr_app/chrome/viewer_shell.hpp"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace vgr_app {
namespace {

TEST(DetachedViewerWindow, UserCloseAsksToAttachAndKeepsThePanel) {
  auto* panel = new RoundedViewerPanel(new QWidget);
  // QPointer turns null when the panel is deleted, which lets the last check detect whether the
  // window took the panel down with it.
  QPointer<RoundedViewerPanel> watched = panel;
  DetachedViewerWindow window(panel);
  EXPECT_EQ(window.windowTitle(), "Vugra 3D — Visualizer");
  EXPECT_EQ(window.size(), QSize(980, 720));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QSignalSpy attach(&window, &DetachedViewerWindow::attach_requested);
  // close() returns false when the close event is ignored. The window stays open and only emits
  // the request, leaving the decision to its owner.
  EXPECT_FALSE(window.close());  // refused
  EXPECT_EQ(attach.count(), 1);
  EXPECT_TRUE(window.isVisible());

  // The panel has to be taken out before the final close. It comes back without a parent, so the
  // caller must delete it.
  RoundedViewerPanel* released = window.release_panel();
  EXPECT_EQ(released, panel);
  EXPECT_EQ(released->parent(), nullptr);
  window.close_permanently();
  EXPECT_FALSE(window.isVisible());
  // Still one: the permanent close goes through without asking to attach again.
  EXPECT_EQ(attach.count(), 1);
  EXPECT_TRUE(watched);  // the window no longer owns it
  delete released;
}

TEST(RoundedViewerPanel, MaskClipsTheCornersAtEverySize) {
  RoundedViewerPanel panel(new QWidget);
  panel.show();
  // The last size is small and odd, where the rounded corners take up the largest share of the
  // panel.
  for (const QSize size : {QSize(200, 120), QSize(640, 480), QSize(31, 17)}) {
    panel.resize(size);
    QCoreApplication::processEvents();
    const QRegion mask = panel.mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0))) << size.width();
    EXPECT_FALSE(mask.contains(QPoint(size.width() - 1, size.height() - 1))) << size.width();
    EXPECT_TRUE(mask.contains(QPoint(size.width() / 2, size.height() / 2))) << size.width();
    // One pixel below the middle of the top edge is still inside, so the mask cuts the corners and
    // not the whole border.
    EXPECT_TRUE(mask.contains(QPoint(size.width() / 2, 1))) << size.width();
  }
}

}  // namespace
}  // namespace vgr_app
