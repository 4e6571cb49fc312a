#pragma once
// The 40-pixel title bar that the frameless windows draw themselves: logo,
// product name, an integrated menu bar, a drag area and the window buttons.
#include <QWidget>

class QLabel;
class QMenuBar;
class QToolButton;

namespace vgr_app {

class WindowTitleBar;

// What a frameless top-level window offers its title bar and the native
// message handling: the bar itself and the maximise toggle.
class FramelessWindowHost {
public:
  virtual ~FramelessWindowHost() = default;
  virtual void toggle_maximized() = 0;

  WindowTitleBar* title_bar = nullptr;
};

class WindowTitleBar : public QWidget {
  Q_OBJECT

public:
  static constexpr int HEIGHT = 40;

  explicit WindowTitleBar(QWidget* window);

  // Icon and label (tooltip and accessible name) of the maximise button.
  void update_maximize_button(bool maximized);
  // True inside the bar where the window may be dragged: on the bar itself,
  // the logo, the brand label or the drag area; never on the menu or buttons.
  bool is_draggable_at(const QPoint& global_point) const;

  QLabel* logo_label = nullptr;
  QLabel* brand_label = nullptr;
  QMenuBar* menu_bar = nullptr;
  QWidget* drag_area = nullptr;
  QToolButton* minimize_button = nullptr;
  QToolButton* maximize_button = nullptr;
  QToolButton* close_button = nullptr;

private:
  QWidget* window_;
};

// Switches a host window between normal and maximised: through the native
// show-window command on Windows, through Qt elsewhere.
void toggle_window_maximized(QWidget* window);

}  // namespace vgr_app
