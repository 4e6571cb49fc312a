/*
 * Builds the title bar of a frameless window and turns mouse input on it into window actions. The
 * drag area hands a drag to the window system and a double click to the maximise toggle, which the
 * maximise button uses too. Both first ask whether the window is a FramelessWindowHost, so that a
 * host can run its own toggle, and otherwise fall back to toggle_window_maximized(). The button's
 * icon does not follow the window by itself: update_maximize_button() has to be called with the
 * new state.
 */
#include "vgr_app/chrome/title_bar.hpp"

#include <optional>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>

#include "vgr_app/chrome/native_window.hpp"
#include "vgr_app/chrome/icons.hpp"

namespace vgr_app {
namespace {

// The close button's rules carry one more object name than the general button rules, so its red
// hover and pressed colours win over the greys.
const char* const TITLE_BAR_STYLE = R"(
QWidget#WindowTitleBar { background: #202020; border-bottom: 1px solid #383838; }
QWidget#WindowTitleBar QToolButton {
  background: transparent; border: none; border-radius: 0; margin: 0; padding: 0;
}
QWidget#WindowTitleBar QToolButton:hover { background: #414141; }
QWidget#WindowTitleBar QToolButton:pressed { background: #333333; }
QWidget#WindowTitleBar QToolButton#CloseButton:hover { background: #e81123; color: #ffffff; }
QWidget#WindowTitleBar QToolButton#CloseButton:pressed { background: #c50f1f; color: #ffffff; }
)";

const char* const MENU_BAR_STYLE = R"(
QMenuBar { spacing: 2px; background: transparent; font-size: 13px; font-weight: 600; }
QMenuBar::item { padding: 10px 9px; margin: 0 1px; }
QMenuBar::item:selected { background: #383838; border-radius: 6px; }
)";

// The empty stretch of the bar: dragging it moves the window, a double click
// maximises or restores it. The system move starts only once the pointer
// travels: a window manager that grabs the pointer for the move on the press
// itself (X11) would otherwise swallow the second click of a double click.
class TitleBarDragArea : public QWidget {
public:
  explicit TitleBarDragArea(QWidget* window, QWidget* parent) : QWidget(parent), window_(window) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

protected:
  // Only remembers where the press happened. Accepting the event keeps the following moves and the
  // release coming to this widget.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) {
      QWidget::mousePressEvent(event);
      return;
    }
    press_position_ = event->globalPosition().toPoint();
    event->accept();
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    // Without a remembered press there is nothing to drag. This also holds for the rest of a
    // gesture once the move has begun, so one press starts at most one system move.
    if (!press_position_ || !(event->buttons() & Qt::LeftButton)) {
      QWidget::mouseMoveEvent(event);
      return;
    }
    // Manhattan length adds both axes: from (100, 20) to (106, 24) is 6 + 4 = 10, which starts the
    // move if the drag distance is 10.
    if ((event->globalPosition().toPoint() - *press_position_).manhattanLength() >=
        QApplication::startDragDistance()) {
      press_position_.reset();
      // windowHandle() is null until the widget has a native window, hence the check.
      if (QWindow* handle = window_->windowHandle()) handle->startSystemMove();
    }
    event->accept();
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) press_position_.reset();
    QWidget::mouseReleaseEvent(event);
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) {
      QWidget::mouseDoubleClickEvent(event);
      return;
    }
    // Drops any remembered press, so that moving with the second click still held does not drag
    // the window being toggled.
    press_position_.reset();
    // A cross cast: QWidget and FramelessWindowHost are unrelated types, so this gives null unless
    // the window's class derives from both.
    if (auto* host = dynamic_cast<FramelessWindowHost*>(window_)) {
      host->toggle_maximized();
    } else {
      toggle_window_maximized(window_);
    }
    event->accept();
  }

private:
  QWidget* window_;
  std::optional<QPoint> press_position_;
};

QToolButton* window_button(QWidget* parent, const QString& label, const QString& icon) {
  auto* button = new QToolButton(parent);
  button->setFixedSize(46, WindowTitleBar::HEIGHT);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setIcon(ui_icon(icon));
  button->setIconSize(QSize(16, 16));
  button->setToolTip(label);
  button->setAccessibleName(label);
  // Keeps keyboard focus where the user was working when a window button is clicked.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

WindowTitleBar::WindowTitleBar(QWidget* window) : QWidget(window), window_(window) {
  setObjectName("WindowTitleBar");
  // A QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground, true);
  setFixedHeight(HEIGHT);
  setStyleSheet(TITLE_BAR_STYLE);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 0, 0, 0);
  layout->setSpacing(0);

  logo_label = new QLabel(this);
  logo_label->setObjectName("TitleBarLogo");
  logo_label->setFixedSize(20, 20);
  logo_label->setPixmap(application_icon().pixmap(20, 20));
  layout->addWidget(logo_label, 0, Qt::AlignVCenter);
  layout->addSpacing(8);

  brand_label = new QLabel("Vugra 3D", this);
  brand_label->setObjectName("BrandLabel");
  brand_label->setFixedHeight(HEIGHT);
  brand_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(brand_label);

  menu_bar = new QMenuBar(this);
  // Keeps the menu inside the bar on platforms that would move it to a system-wide menu bar, such
  // as macOS.
  menu_bar->setNativeMenuBar(false);
  // 40 - 3 = 37 pixels; with the bottom alignment below, the top 3 pixels of the bar stay free.
  menu_bar->setFixedHeight(HEIGHT - 3);
  menu_bar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  menu_bar->setStyleSheet(MENU_BAR_STYLE);
  layout->addWidget(menu_bar, 0, Qt::AlignBottom);

  drag_area = new TitleBarDragArea(window, this);
  // The only item with a stretch factor, so it takes the spare width and pushes the buttons to the
  // right edge.
  layout->addWidget(drag_area, 1);

  minimize_button = window_button(this, "Minimize", "window_minimize");
  maximize_button = window_button(this, "Maximize", "window_maximize");
  close_button = window_button(this, "Close", "window_close");
  close_button->setObjectName("CloseButton");
  layout->addWidget(minimize_button);
  layout->addWidget(maximize_button);
  layout->addWidget(close_button);

  connect(minimize_button, &QToolButton::clicked, this, [this] { window_->showMinimized(); });
  connect(maximize_button, &QToolButton::clicked, this, [this] {
    if (auto* host = dynamic_cast<FramelessWindowHost*>(window_)) {
      host->toggle_maximized();
    } else {
      toggle_window_maximized(window_);
    }
  });
  connect(close_button, &QToolButton::clicked, this, [this] { window_->close(); });
}

// Shows the action a click would perform, not the current state: a maximised window gets
// "Restore".
void WindowTitleBar::update_maximize_button(bool maximized) {
  const QString label = maximized ? "Restore" : "Maximize";
  maximize_button->setIcon(ui_icon(maximized ? "window_restore" : "window_maximize"));
  maximize_button->setToolTip(label);
  maximize_button->setAccessibleName(label);
}

bool WindowTitleBar::is_draggable_at(const QPoint& global_point) const {
  const QPoint local = mapFromGlobal(global_point);
  if (!rect().contains(local)) return false;
  // childAt() gives null over the bar's own surface, such as the 10-pixel left margin, so null
  // counts as draggable.
  const QWidget* child = childAt(local);
  return child == nullptr || child == logo_label || child == brand_label || child == drag_area;
}

void toggle_window_maximized(QWidget* window) {
  if (window == nullptr) return;
  // True means the native call has done the switch; going on to the Qt calls would toggle a second
  // time.
  if (native_show_window_toggle(window)) return;
  if (window->isMaximized()) {
    window->showNormal();
  } else {
    window->showMaximized();
  }
}

}  // namespace vgr_app
