/*
 * Lays out and paints a two-column tree whose rows are as tall as their wrapped text.
 * fit_content_column measures the text and stores the heights as size hints, and the delegate
 * later draws the same text into the space this leaves. Both must use the same font and word
 * wrapping, or text gets cut off. Resizing measures again by itself; after a change of rows or
 * text the caller has to call fit_content_column.
 */
#include "vgr_app/workspace/model_tree_widget.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidgetItemIterator>
#include <algorithm>

namespace vgr_app {
namespace {

// Leaves 6 pixels on either side of the 18-pixel icon the delegate draws.
constexpr int ACTION_COLUMN_WIDTH = 30;

// A top-level item has depth 0, its children 1.
int depth_of(const QTreeWidgetItem* item) {
  int depth = 0;
  for (const QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) ++depth;
  return depth;
}

}  // namespace

ResponsiveTreeWidget::ResponsiveTreeWidget(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("ModelTree");
  setColumnCount(2);
  setHeaderHidden(true);
  // Otherwise Qt would widen the icon column, being the last, to fill the view.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::Fixed);
  setAlternatingRowColors(true);
  setRootIsDecorated(false);
  setIndentation(10);
  setWordWrap(true);
  setTextElideMode(Qt::ElideNone);
  // The view does not take ownership of a delegate; the parent passed here deletes it.
  setItemDelegate(new WrappingTreeDelegate(this));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setContentsMargins(0, 0, 0, 0);
}

void ResponsiveTreeWidget::fit_content_column() {
  // A viewport 300 pixels wide leaves 300 - 30 - 2 = 268 for the text column; 40 is the floor for
  // a very narrow view.
  const int available = std::max(40, viewport()->width() - ACTION_COLUMN_WIDTH - 2);
  if (columnWidth(0) != available) setColumnWidth(0, available);
  if (columnWidth(1) != ACTION_COLUMN_WIDTH) setColumnWidth(1, ACTION_COLUMN_WIDTH);
  // The iterator visits parents before their children.
  for (QTreeWidgetItemIterator it(this); *it; ++it) {
    QTreeWidgetItem* item = *it;
    const int icon_width = item->icon(0).isNull() ? 0 : 22;
    // With 268 available, a child at depth 1 with an icon gets 268 - 28 - 10 - 22 = 208 pixels for
    // its text.
    const int text_width = std::max(40, available - 28 - depth_of(item) * indentation() - icon_width);
    const QString text = item->text(0);
    // The item's own font settings over the tree's (style sheet) font, which
    // is the font the delegate paints with.
    const QFontMetrics metrics(item->font(0).resolve(font()));
    const QRect measured = metrics.boundingRect(QRect(0, 0, text_width, 10000), Qt::TextWordWrap, text);
    // Counts the written line breaks: three lines at a spacing of 15 need 3 * 15 + 16 = 61 pixels.
    // The measured height takes over when wrapping adds lines.
    const int explicit_height = (static_cast<int>(text.count('\n')) + 1) * metrics.lineSpacing() + 16;
    const int height = std::max({38, explicit_height, measured.height() + 16});
    item->setSizeHint(0, QSize(0, height));
    item->setSizeHint(1, QSize(0, height));
  }
  scheduleDelayedItemsLayout();
}

void ResponsiveTreeWidget::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  fit_content_column();
}

void WrappingTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QStyleOptionViewItem item_option(option);
  initStyleOption(&item_option, index);
  QStyle* style = item_option.widget ? item_option.widget->style() : QApplication::style();
  if (index.column() == 1) {
    const QIcon icon = item_option.icon;
    item_option.text.clear();
    item_option.icon = QIcon();
    // The style then draws just the background and selection, and the icon is painted by hand
    // below, centred and greyed when the reset is not possible.
    item_option.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &item_option, painter, item_option.widget);
    if (!icon.isNull()) {
      const bool possible = index.data(RESET_POSSIBLE_ROLE).toBool();
      QRect target(0, 0, 18, 18);
      target.moveCenter(option.rect.center());
      icon.paint(painter, target, Qt::AlignCenter, possible ? QIcon::Normal : QIcon::Disabled);
    }
    return;
  }
  const QString text = item_option.text;
  item_option.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &item_option, painter, item_option.widget);
  // The text goes back in before the rectangle is asked for, because the style may take it into
  // account.
  item_option.text = text;
  const QRect text_rect =
      style->subElementRect(QStyle::SE_ItemViewItemText, &item_option, item_option.widget).adjusted(0, 0, -3, 0);
  painter->save();
  painter->setFont(item_option.font);
  const bool selected = item_option.state & QStyle::State_Selected;
  painter->setPen(item_option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
  painter->restore();
}

}  // namespace vgr_app
