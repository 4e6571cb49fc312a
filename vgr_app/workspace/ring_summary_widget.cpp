/*
 * Builds a small card with a heading, a total and a foldable list of ring counts. The fixed parts
 * are created once in the constructor, while the rows are rebuilt from a ring inventory whenever a
 * surface is set. The fold state lives in one flag that only the toggle button flips, so it
 * carries over from one surface to the next.
 */
#include "vgr_app/workspace/ring_summary_widget.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "vgr_app/workspace/ring_inventory.hpp"

namespace vgr_app {
namespace {

// The selectors match object names and dynamic properties. The properties are set right after a
// widget is created, before its first show, so the style applies without repolishing.
const char* const RING_SUMMARY_STYLE =
    "QFrame#RingSummary { background: #252525; border: 1px solid #3D3D3D; border-radius: 8px; }"
    "QLabel#RingHeading { color: #F7F7F5; font-weight: 600; }"
    "QLabel#RingTotal { color: #BDBDBD; font-size: 11px; }"
    "QFrame[ringRow=\"true\"] { background: #303030; border: none; border-radius: 6px; }"
    "QLabel[ringType=\"true\"] { color: #FFD044; background: #3B341C; border: 1px solid #5B5025; border-radius: 5px;"
    " padding: 3px 7px; font-weight: 600; }"
    "QLabel[ringCount=\"true\"] { color: #F7F7F5; font-weight: 600; }"
    "QLabel[ringCaption=\"true\"] { color: #AFAFAC; font-size: 11px; }";

}  // namespace

RingSummaryWidget::RingSummaryWidget(QWidget* parent) : QFrame(parent) {
  setObjectName("RingSummary");
  setStyleSheet(RING_SUMMARY_STYLE);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 9, 10, 10);
  layout->setSpacing(7);

  auto* heading_row = new QHBoxLayout();
  auto* heading = new QLabel("Rings in unit cell", this);
  heading->setObjectName("RingHeading");
  heading_row->addWidget(heading);
  heading_row->addStretch(1);
  total_ = new QLabel(QStringLiteral("—"), this);
  total_->setObjectName("RingTotal");
  total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  heading_row->addWidget(total_);
  toggle_ = new QToolButton(this);
  toggle_->setAutoRaise(true);
  toggle_->setArrowType(Qt::RightArrow);
  toggle_->setToolTip("Show ring types");
  connect(toggle_, &QToolButton::clicked, this, &RingSummaryWidget::_toggle);
  heading_row->addWidget(toggle_);
  layout->addLayout(heading_row);

  body_ = new QWidget(this);
  auto* body_layout = new QVBoxLayout(body_);
  body_layout->setContentsMargins(0, 0, 0, 0);
  auto* captions = new QGridLayout();
  captions->setContentsMargins(5, 0, 5, 0);
  auto* type_caption = new QLabel("TYPE", body_);
  type_caption->setProperty("ringCaption", true);
  auto* count_caption = new QLabel("COUNT", body_);
  count_caption->setProperty("ringCaption", true);
  count_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  captions->addWidget(type_caption, 0, 0, Qt::AlignLeft);
  captions->addWidget(count_caption, 0, 1, Qt::AlignRight);
  body_layout->addLayout(captions);
  rows_layout_ = new QVBoxLayout();
  rows_layout_->setSpacing(4);
  body_layout->addLayout(rows_layout_);
  layout->addWidget(body_);
  body_->hide();
  // Has to come last, since clear() uses the total label, body, toggle and rows layout created
  // above. A new widget therefore stays hidden until a surface with rings is set.
  clear();
}

void RingSummaryWidget::_remove_rows() {
  // takeAt(0) gives up the layout item but not its widget, which is still a child of the body, so
  // both are deleted separately. The widget goes through deleteLater() and lives until the event
  // loop runs again; its labels go with it. An empty layout returns null and ends the loop.
  while (QLayoutItem* item = rows_layout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
}

void RingSummaryWidget::clear() {
  _remove_rows();
  total_->setText(QStringLiteral("—"));
  body_->hide();
  toggle_->hide();
  hide();
}

void RingSummaryWidget::_show_expanded() {
  body_->setVisible(expanded_);
  toggle_->setArrowType(expanded_ ? Qt::DownArrow : Qt::RightArrow);
  toggle_->setToolTip(expanded_ ? "Hide ring types" : "Show ring types");
}

void RingSummaryWidget::_toggle() {
  expanded_ = !expanded_;
  _show_expanded();
}

void RingSummaryWidget::set_surface(const vgr_v2::TPS& surface) {
  const RingInventory inventory = ring_inventory(surface);
  // Without rings there is nothing to unfold, so the whole card disappears instead of showing a
  // zero.
  if (inventory.rows.empty()) {
    clear();
    return;
  }
  _remove_rows();
  total_->setText(QString::fromStdString(inventory.total));
  for (const RingInventoryRow& entry : inventory.rows) {
    auto* row = new QFrame(body_);
    row->setProperty("ringRow", true);
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(7, 5, 9, 5);
    row_layout->setSpacing(8);
    auto* type = new QLabel(QString::fromStdString(entry.type), row);
    type->setProperty("ringType", true);
    type->setToolTip(QString::fromStdString(entry.tooltip));
    auto* count = new QLabel(QString::fromStdString(entry.count), row);
    count->setProperty("ringCount", true);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row_layout->addWidget(type);
    row_layout->addStretch(1);
    row_layout->addWidget(count);
    rows_layout_->addWidget(row);
  }
  toggle_->show();
  show();
  // clear() may have hidden the body and the toggle, so both are brought back here. The body
  // follows the kept flag: a list left open for the previous surface opens again for this one.
  _show_expanded();
}

}  // namespace vgr_app
