/*
 * Creates the labels, buttons and cards that panels are assembled from, styled through object
 * names and dynamic properties. A SectionCard stacks a header over a body widget; rows and notes
 * go into the body's layout, so collapsing the card only has to hide the body. Widgets may be
 * created without a parent, since adding them to an installed layout gives them one.
 */
#include "vgr_app/chrome/ui_cards.hpp"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSizePolicy>
#include <QToolButton>
#include <QVBoxLayout>

#include "vgr_app/chrome/icons.hpp"

namespace vgr_app {

// Set on each card and inherited by its children, which is how rows, captions and notes inside the
// body are matched. The property names must stay equal to those passed to setProperty() below.
const char* const CARD_STYLE = R"css(
QFrame#PanelSectionCard {
    background: #252525;
    border: 1px solid #3D3D3D;
    border-radius: 8px;
}
QLabel#PanelSectionHeading {
    color: #F7F7F5;
    font-weight: 600;
}
QToolButton#PanelSectionToggle {
    color: #F7F7F5;
    font-weight: 600;
    background: transparent;
    border: none;
    padding: 0;
    text-align: left;
}
QToolButton#PanelSectionToggle:hover {
    color: #FFFFFF;
}
QFrame[panelCardRow='true'] {
    background: #303030;
    border: none;
    border-radius: 6px;
}
QLabel[panelCardCaption='true'] {
    color: #AFAFAC;
    font-size: 11px;
}
QLabel[panelCardNote='true'] {
    color: #BDBDBD;
    font-size: 11px;
}
)css";

QLabel* field_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  // Matched by QLabel[fieldLabel="true"] in the application style sheet, which supplies the small
  // grey look.
  label->setProperty("fieldLabel", true);
  return label;
}

QLabel* information_value(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Ignored makes layouts disregard the text's width, so a long value wraps in the space there is.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

QLabel* named_information_value(const char* object_name) {
  QLabel* label = information_value();
  label->setObjectName(object_name);
  return label;
}

// The buttons belong to the given parent, but the layout has no owner until the caller installs
// it.
PanelButtons panel_buttons(const QString& apply_text, const QString& reset_text, QWidget* parent) {
  PanelButtons buttons{new QVBoxLayout, new QPushButton(ui_icon("apply"), apply_text, parent),
                       new QPushButton(ui_icon("reset"), reset_text, parent)};
  buttons.layout->setSpacing(6);
  buttons.apply->setObjectName("apply_button");
  // Also selects the amber QPushButton:default rule of the application style sheet.
  buttons.apply->setDefault(true);
  buttons.reset->setObjectName("reset_button");
  buttons.layout->addWidget(buttons.apply);
  buttons.layout->addWidget(buttons.reset);
  return buttons;
}

// Both header kinds end up in header_, while toggle_ stays null on a plain card and so tells the
// two apart later.
SectionCard::SectionCard(const QString& title, bool collapsible, QWidget* parent) : QFrame(parent) {
  setObjectName("PanelSectionCard");
  setStyleSheet(CARD_STYLE);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 9, 10, 10);
  outer->setSpacing(7);

  if (collapsible) {
    toggle_ = new QToolButton(this);
    toggle_->setObjectName("PanelSectionToggle");
    toggle_->setText(title);
    toggle_->setArrowType(Qt::DownArrow);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setAutoRaise(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setSizePolicy(QSizePolicy::Expanding, toggle_->sizePolicy().verticalPolicy());
    toggle_->setToolTip("Collapse " + title.toLower());
    connect(toggle_, &QToolButton::clicked, this, &SectionCard::toggle_collapsed);
    header_ = toggle_;
  } else {
    auto* heading = new QLabel(title, this);
    heading->setObjectName("PanelSectionHeading");
    header_ = heading;
  }
  outer->addWidget(header_);

  body_ = new QWidget(this);
  body_layout_ = new QVBoxLayout(body_);
  body_layout_->setContentsMargins(0, 0, 0, 0);
  body_layout_->setSpacing(7);
  outer->addWidget(body_);
}

bool SectionCard::is_collapsed() const { return collapsed_; }

// Works on plain cards too: the body is hidden there as well, and only the arrow and tooltip
// updates are skipped.
void SectionCard::set_collapsed(bool collapsed) {
  collapsed_ = collapsed;
  body_->setVisible(!collapsed);
  if (toggle_ != nullptr) {
    toggle_->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    // The title is read back from the button: "Mesh Data" gives "Expand mesh data" once collapsed.
    toggle_->setToolTip(QString(collapsed ? "Expand" : "Collapse") + " " + toggle_->text().toLower());
  }
}

void SectionCard::toggle_collapsed() { set_collapsed(!collapsed_); }

// Returns the row and, through row_layout, the layout to fill. The row is a child of body_ but not
// yet in its layout; the add_content() overloads add it after filling it.
QFrame* SectionCard::_new_row(const QString& caption, QVBoxLayout** row_layout) {
  auto* row = new QFrame(body_);
  row->setProperty("panelCardRow", true);
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(8, 5, 8, 7);
  layout->setSpacing(4);
  // No label for an empty caption, so no blank line is left above the content.
  if (!caption.isEmpty()) {
    auto* caption_label = new QLabel(caption.toUpper(), row);
    caption_label->setProperty("panelCardCaption", true);
    layout->addWidget(caption_label);
  }
  *row_layout = layout;
  return row;
}

QFrame* SectionCard::add_content(QWidget* content, const QString& caption) {
  QVBoxLayout* layout = nullptr;
  QFrame* row = _new_row(caption, &layout);
  // Only the horizontal policy is replaced, so wide content cannot widen the panel while its
  // height behaves as before.
  content->setSizePolicy(QSizePolicy::Ignored, content->sizePolicy().verticalPolicy());
  layout->addWidget(content);
  body_layout_->addWidget(row);
  return row;
}

// The layout must not already belong to a widget, because the row's layout takes it over. Unlike
// the widget overload, this leaves the size policies of its contents untouched.
QFrame* SectionCard::add_content(QLayout* content, const QString& caption) {
  QVBoxLayout* layout = nullptr;
  QFrame* row = _new_row(caption, &layout);
  layout->addLayout(content);
  body_layout_->addWidget(row);
  return row;
}

QFrame* SectionCard::add_field(const QString& caption, QWidget* widget) { return add_content(widget, caption); }

QLabel* SectionCard::add_note(const QString& text) { return add_note(new QLabel(text)); }

// Notes go straight into the body without a row frame. The label is reparented to the body and
// returned, so the caller can update its text later.
QLabel* SectionCard::add_note(QLabel* label) {
  label->setProperty("panelCardNote", true);
  label->setWordWrap(true);
  body_layout_->addWidget(label);
  return label;
}

QWidget* SectionCard::header() const { return header_; }

QWidget* SectionCard::body() const { return body_; }

}  // namespace vgr_app
