#pragma once
// The model tree: rows of wrapped multi-line text that grow with their text,
// and a narrow second column holding each row's reset icon.
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace vgr_app {

// Item data of the second column: the reset target under Qt::UserRole and
// whether the reset is possible under this role.
inline constexpr int RESET_POSSIBLE_ROLE = Qt::UserRole + 1;

class ResponsiveTreeWidget : public QTreeWidget {
  Q_OBJECT

 public:
  explicit ResponsiveTreeWidget(QWidget* parent = nullptr);

  // Fits column 0 to the viewport and gives every row the height of its
  // wrapped text, so that nothing is elided and no horizontal scroll appears.
  void fit_content_column();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

class WrappingTreeDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace vgr_app
