// The frameless chrome: title bar hit areas, the maximise button, resize
// handles and the file selection window.
#include "vgr_app/chrome/title_bar.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "vgr_app/chrome/file_selection_window.hpp"
#include "vgr_app/chrome/home_page.hpp"
#include "vgr_app/chrome/system_resize_handles.hpp"

namespace vgr_app {
namespace {

// Dragging is tested in screen coordinates, so the centre is taken in the widget's own system and
// then mapped out.
QPoint global_centre(const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

TEST(WindowTitleBar, OnlyTheBarLogoBrandAndDragAreaAreDraggable) {
  QWidget window;
  window.resize(800, 300);
  WindowTitleBar bar(&window);
  bar.menu_bar->addMenu("File");
  bar.resize(800, WindowTitleBar::HEIGHT);
  window.show();
  // The layout has placed the children and the window has its screen position only once it is
  // exposed. The centres read below depend on both.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  EXPECT_EQ(bar.height(), 40);
  EXPECT_EQ(bar.menu_bar->height(), 37);
  EXPECT_FALSE(bar.menu_bar->isNativeMenuBar());
  EXPECT_TRUE(bar.is_draggable_at(global_centre(bar.logo_label)));
  EXPECT_TRUE(bar.is_draggable_at(global_centre(bar.brand_label)));
  EXPECT_TRUE(bar.is_draggable_at(global_centre(bar.drag_area)));
  EXPECT_FALSE(bar.is_draggable_at(global_centre(bar.menu_bar)));
  // The window buttons must stay clickable, so they do not count as drag area although they fill
  // the full 40 px height of the bar.
  for (const QToolButton* button : {bar.minimize_button, bar.maximize_button, bar.close_button}) {
    EXPECT_FALSE(bar.is_draggable_at(global_centre(button)));
    EXPECT_EQ(button->size(), QSize(46, 40));
  }
  // y = 100 is below the 40 px bar but still inside the 300 px high window, so the answer has to
  // depend on the bar and not on the window around it.
  EXPECT_FALSE(bar.is_draggable_at(bar.mapToGlobal(QPoint(400, 100))));  // below the bar
}

TEST(WindowTitleBar, MaximizeButtonFollowsTheWindowState) {
  QWidget window;
  WindowTitleBar bar(&window);
  EXPECT_EQ(bar.maximize_button->toolTip(), "Maximize");
  // The state is passed in as an argument. The window itself is never maximised here, so the
  // button follows the call alone.
  bar.update_maximize_button(true);
  EXPECT_EQ(bar.maximize_button->toolTip(), "Restore");
  EXPECT_EQ(bar.maximize_button->accessibleName(), "Restore");
  bar.update_maximize_button(false);
  EXPECT_EQ(bar.maximize_button->toolTip(), "Maximize");
  EXPECT_EQ(bar.maximize_button->accessibleName(), "Maximize");
  EXPECT_EQ(bar.close_button->objectName(), "CloseButton");
}

TEST(SystemResizeHandles, RefreshPlacesEdgesAndCornersAndHidesWhenMaximised) {
  QWidget window;
  window.resize(400, 300);
  SystemResizeHandles handles(&window);
  window.show();
  handles.refresh();
  // The order is left, right, top, bottom, then top-left, top-right, bottom-left, bottom-right.
  // With handles 7 px thick in a 400 x 300 window, the right edge starts at 400 - 7 = 393 and is
  // 300 - 2 x 7 = 286 high, which leaves the corners free for their own handles.
  const QRect expected[] = {
      {0, 7, 7, 286}, {393, 7, 7, 286}, {7, 0, 386, 7}, {7, 293, 386, 7},
      {0, 0, 7, 7},   {393, 0, 7, 7},   {0, 293, 7, 7}, {393, 293, 7, 7},
  };
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(handles.handles()[i]->geometry(), expected[i]) << i;
    EXPECT_TRUE(handles.handles()[i]->isVisible()) << i;
  }
  EXPECT_EQ(handles.handles()[0]->cursor().shape(), Qt::SizeHorCursor);
  // The top-left corner resizes along the falling diagonal and the top-right one, at index 5,
  // along the rising one.
  EXPECT_EQ(handles.handles()[4]->cursor().shape(), Qt::SizeFDiagCursor);
  EXPECT_EQ(handles.handles()[5]->cursor().shape(), Qt::SizeBDiagCursor);

  window.setWindowState(Qt::WindowMaximized);
  handles.refresh();
  for (const QWidget* handle : handles.handles()) EXPECT_FALSE(handle->isVisible());
}

TEST(FileSelectionWindow, FramelessTitledAndClosingAsksTheOwner) {
  FileSelectionWindow window(new HomePage);
  EXPECT_EQ(window.windowTitle(), "Vugra 3D — Open LQX");
  EXPECT_EQ(window.minimumSize(), QSize(500, 450));
  EXPECT_EQ(window.size(), QSize(760, 680));
#ifndef Q_OS_WIN
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
#endif
  // isVisibleTo() tells whether the menu bar would appear with the window. Plain isVisible() would
  // be false here in either case, because nothing is shown yet.
  EXPECT_FALSE(window.title_bar->menu_bar->isVisibleTo(&window));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The spy has to be connected before the click, since it records only what is emitted
  // afterwards.
  QSignalSpy close_requested(&window, &FileSelectionWindow::close_requested);
  QTest::mouseClick(window.title_bar->close_button, Qt::LeftButton);
  EXPECT_EQ(close_requested.count(), 1);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace vgr_app
