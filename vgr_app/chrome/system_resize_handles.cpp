/*
 * Lays eight thin child widgets over the edges and corners of a window, each of which starts a
 * system resize when pressed. The constructor only creates them; refresh gives them their places
 * and visibility, so the owner must call it once at the start and again after a resize or a window
 * state change.
 */
#include "vgr_app/chrome/system_resize_handles.hpp"

#include <QMouseEvent>
#include <QWindow>
#include <algorithm>

namespace vgr_app {
namespace {

// One edge or corner: a press starts the system resize of those edges.
class ResizeHandle : public QWidget {
public:
  ResizeHandle(QWidget* window, Qt::Edges edges, Qt::CursorShape cursor)
      : QWidget(window), window_(window), edges_(edges) {
    setCursor(cursor);
    setAttribute(Qt::WA_NoSystemBackground, true);
  }

protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) {
      QWidget::mousePressEvent(event);
      return;
    }
    // Fetched at each press, because a widget has no window handle until its native window exists.
    QWindow* handle = window_->windowHandle();
    if (!window_->isMaximized() && handle != nullptr) handle->startSystemResize(edges_);
    event->accept();
  }

private:
  QWidget* window_;
  Qt::Edges edges_;
};

}  // namespace

SystemResizeHandles::SystemResizeHandles(QWidget* window, int thickness)
    : QObject(window), window_(window), thickness_(thickness) {
  // The order is fixed: refresh places the handles by index, so a swap here would put an edge's
  // handle on the wrong side. The window owns them as its children.
  handles_ = {
      new ResizeHandle(window, Qt::LeftEdge, Qt::SizeHorCursor),
      new ResizeHandle(window, Qt::RightEdge, Qt::SizeHorCursor),
      new ResizeHandle(window, Qt::TopEdge, Qt::SizeVerCursor),
      new ResizeHandle(window, Qt::BottomEdge, Qt::SizeVerCursor),
      new ResizeHandle(window, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor),
      new ResizeHandle(window, Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor),
      new ResizeHandle(window, Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor),
      new ResizeHandle(window, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor),
  };
}

void SystemResizeHandles::refresh() {
  const int w = window_->width();
  const int h = window_->height();
  const int s = thickness_;
  // The strips stop short of the corners. With a thickness of 5, a height of 680 leaves 670, while
  // a height of 8 would give -2 and is held at 0.
  const int side = std::max(0, h - 2 * s);
  const int across = std::max(0, w - 2 * s);
  handles_[0]->setGeometry(0, s, s, side);
  handles_[1]->setGeometry(w - s, s, s, side);
  handles_[2]->setGeometry(s, 0, across, s);
  handles_[3]->setGeometry(s, h - s, across, s);
  handles_[4]->setGeometry(0, 0, s, s);
  handles_[5]->setGeometry(w - s, 0, s, s);
  handles_[6]->setGeometry(0, h - s, s, s);
  handles_[7]->setGeometry(w - s, h - s, s, s);
  const bool visible = !window_->isMaximized() && !window_->isFullScreen();
  for (QWidget* handle : handles_) {
    handle->setVisible(visible);
    // Raised each time so that widgets added to the window later do not cover the strips and take
    // their presses.
    if (visible) handle->raise();
  }
}

}  // namespace vgr_app
