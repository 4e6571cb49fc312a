/*
 * Builds a titled card with one framed row per field, a caption above a value label. The labels
 * are collected by field key in value_labels, through which the owner later sets the texts; the
 * card itself does not update them.
 */
#include "vgr_app/workspace/information_card.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "vgr_app/workspace/information_texts.hpp"

namespace vgr_app {
namespace {

// The selectors match the object names and dynamic properties set in the constructor, so both
// places must change together.
const char* const INFORMATION_CARD_STYLE =
    "QFrame#InformationCard { background: #252525; border: 1px solid #3D3D3D; border-radius: 8px; }"
    "QLabel#InformationHeading { color: #F7F7F5; font-weight: 600; }"
    "QFrame[infoRow=\"true\"] { background: #303030; border: none; border-radius: 6px; }"
    "QLabel[infoCaption=\"true\"] { color: #AFAFAC; font-size: 11px; }"
    "QLabel[infoValue=\"true\"] { color: #F7F7F5; }";

}  // namespace

InformationCard::InformationCard(const QString& title, const std::vector<InformationField>& fields, QWidget* parent)
    : QFrame(parent) {
  setObjectName("InformationCard");
  setStyleSheet(INFORMATION_CARD_STYLE);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 9, 10, 10);
  layout->setSpacing(7);
  auto* heading = new QLabel(title, this);
  heading->setObjectName("InformationHeading");
  layout->addWidget(heading);
  for (const InformationField& field : fields) {
    auto* row = new QFrame(this);
    row->setProperty("infoRow", true);
    auto* row_layout = new QVBoxLayout(row);
    row_layout->setContentsMargins(8, 5, 8, 6);
    row_layout->setSpacing(1);
    auto* caption = new QLabel(QString(field.caption).toUpper(), row);
    caption->setProperty("infoCaption", true);
    auto* value = new QLabel(QStringLiteral("—"), row);
    value->setProperty("infoValue", true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    // The ignored width hint keeps a long value, such as a file name, from widening the card.
    value->setSizePolicy(QSizePolicy::Ignored, value->sizePolicy().verticalPolicy());
    row_layout->addWidget(caption);
    row_layout->addWidget(value);
    layout->addWidget(row);
    // The row owns the label and the map only points to it. Keys must be unique, since a repeated
    // key would replace the earlier label.
    value_labels[field.key] = value;
  }
}

}  // namespace vgr_app
