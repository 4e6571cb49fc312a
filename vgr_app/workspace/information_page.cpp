/*
 * Stacks the cards listed by information_cards() and merges their value labels into one map, so
 * set_values can fill any card by key alone.
 */
#include "vgr_app/workspace/information_page.hpp"

#include <QLabel>
#include <QVBoxLayout>
#include <cstring>

#include "vgr_app/workspace/information_card.hpp"
#include "vgr_app/workspace/information_texts.hpp"
#include "vgr_app/workspace/ring_summary_widget.hpp"

namespace vgr_app {

InformationPage::InformationPage(QWidget* parent) : QWidget(parent) {
  setObjectName("InformationPage");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);
  for (const InformationCardFields& card_fields : information_cards()) {
    auto* card = new InformationCard(card_fields.title, card_fields.fields, this);
    // insert keeps the first label of a key, so keys must be unique across all cards.
    info_labels.insert(card->value_labels.begin(), card->value_labels.end());
    layout->addWidget(card);
    // The title is the only link to the card table: clear() uses ring_summary unconditionally, so
    // a card titled "Geometry" must exist.
    if (std::strcmp(card_fields.title, "Geometry") == 0) {
      ring_summary = new RingSummaryWidget(this);
      layout->addWidget(ring_summary);
    }
  }
  layout->addStretch(1);
}

void InformationPage::set_values(const std::vector<std::pair<std::string, std::string>>& texts) {
  for (const auto& [key, value] : texts) {
    const auto it = info_labels.find(key);
    // Keys without a label are skipped, and labels whose key is not in `texts` keep their old
    // value.
    if (it == info_labels.end()) continue;
    it->second->setText(value.empty() ? QStringLiteral("—") : QString::fromStdString(value));
  }
}

void InformationPage::clear() {
  for (auto& [key, label] : info_labels) label->setText(QStringLiteral("—"));
  ring_summary->clear();
}

}  // namespace vgr_app
