#pragma once
// The frame around the 3D view: a rounded panel in the workspace, the
// placeholder left behind while the view is detached, and the separate
// window that holds it then.
#include <QFrame>
#include <QMainWindow>

namespace vgr_app {

class RoundedViewerPanel : public QFrame {
  Q_OBJECT

public:
  static constexpr double RADIUS = 8.0;

  explicit RoundedViewerPanel(QWidget* viewer, QWidget* parent = nullptr);

  QWidget* viewer = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override;
};

class DetachedViewerPlaceholder : public QFrame {
  Q_OBJECT

public:
  explicit DetachedViewerPlaceholder(QWidget* parent = nullptr);

signals:
  void attach_requested();
};

class DetachedViewerWindow : public QMainWindow {
  Q_OBJECT

public:
  explicit DetachedViewerWindow(RoundedViewerPanel* panel, QWidget* parent = nullptr);

  // Takes the panel back; the window no longer owns it.
  RoundedViewerPanel* release_panel();
  // Closes the window for good (a user's close only asks to attach).
  void close_permanently();

signals:
  void attach_requested();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  RoundedViewerPanel* panel_;
  bool allow_close_ = false;
};

}  // namespace vgr_app
