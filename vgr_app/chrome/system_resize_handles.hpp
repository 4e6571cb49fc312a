#pragma once
// Thin resize zones along the edges of a frameless window. They sit above
// every other child, including the native VTK render window, which would
// otherwise swallow the mouse at the edges.
#include <QObject>
#include <QWidget>
#include <array>

namespace vgr_app {

class SystemResizeHandles : public QObject {
  Q_OBJECT

public:
  explicit SystemResizeHandles(QWidget* window, int thickness = 7);

  // Places the eight handles along the window's edges and corners and shows
  // them only while the window is neither maximised nor full screen.
  void refresh();

  // In order: left, right, top, bottom, top-left, top-right, bottom-left,
  // bottom-right.
  const std::array<QWidget*, 8>& handles() const { return handles_; }

private:
  QWidget* window_;
  int thickness_;
  std::array<QWidget*, 8> handles_{};
};

}  // namespace vgr_app
