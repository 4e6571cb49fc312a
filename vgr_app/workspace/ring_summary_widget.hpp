#pragma once
// The collapsible count of the unit cell's rings per ring type.
#include <QFrame>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vgr_v2 {
class TPS;
}

namespace vgr_app {

class RingSummaryWidget : public QFrame {
  Q_OBJECT

 public:
  explicit RingSummaryWidget(QWidget* parent = nullptr);

  // Removes the rows and hides the widget; the expanded state is kept.
  void clear();
  void set_surface(const vgr_v2::TPS& surface);

  bool expanded() const { return expanded_; }
  QToolButton* toggle_button() const { return toggle_; }
  QLabel* total_label() const { return total_; }
  QWidget* body() const { return body_; }

 private:
  void _toggle();
  void _show_expanded();
  void _remove_rows();

  QLabel* total_;
  QToolButton* toggle_;
  QWidget* body_;
  QVBoxLayout* rows_layout_;
  bool expanded_ = false;
};

}  // namespace vgr_app
