/*
 * Checks the label helpers and SectionCard through what they leave on their widgets: dynamic
 * properties, object names, texts and size policies. A card is built with a title and, if wanted,
 * a collapse switch; rows and notes are then added and become children of its body. Collapsing
 * hides that body and leaves the header, whose toggle button shows the state through its arrow and
 * tooltip.
 */
#include "vgr_app/chrome/ui_cards.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace vgr_app {
namespace {

TEST(UiCards, FieldLabelAndInformationValue) {
  // The label comes back without a parent to delete it, so the test takes ownership.
  std::unique_ptr<QLabel> caption(field_label("Output cells"));
  EXPECT_TRUE(caption->property("fieldLabel").toBool());
  EXPECT_TRUE(caption->wordWrap());

  std::unique_ptr<QLabel> value(information_value());
  EXPECT_EQ(value->text(), "—");
  EXPECT_TRUE(value->wordWrap());
  EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
  // An ignored width keeps a long value from forcing its container wider; it wraps instead and
  // grows in height.
  EXPECT_EQ(value->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
  EXPECT_EQ(value->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
}

TEST(UiCards, CollapsibleCardTogglesBodyAndTooltip) {
  SectionCard card("Solid result", true);
  card.add_field("Volume", information_value());
  // isVisible() is true only when the ancestors are shown too, so the checks on the body need a
  // card that is really on screen.
  card.show();
  auto* toggle = card.findChild<QToolButton*>("PanelSectionToggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->text(), "Solid result");
  // The tooltip puts the title in lower case after the verb, while the button text keeps it as
  // given.
  EXPECT_EQ(toggle->toolTip(), "Collapse solid result");
  EXPECT_EQ(toggle->arrowType(), Qt::DownArrow);
  EXPECT_FALSE(card.is_collapsed());

  toggle->click();
  EXPECT_TRUE(card.is_collapsed());
  EXPECT_TRUE(card.property("is_collapsed").toBool());
  EXPECT_EQ(toggle->toolTip(), "Expand solid result");
  EXPECT_EQ(toggle->arrowType(), Qt::RightArrow);
  EXPECT_FALSE(card.body()->isVisible());
  // The toggle sits outside the body, otherwise a collapsed card could not be opened again.
  EXPECT_TRUE(toggle->isVisible());

  // The direct call must end in the same state as a click, with the tooltip following.
  card.toggle_collapsed();
  EXPECT_FALSE(card.is_collapsed());
  EXPECT_EQ(toggle->toolTip(), "Collapse solid result");
  EXPECT_TRUE(card.body()->isVisible());
}

TEST(UiCards, PlainCardHasAHeadingAndUpperCaseRowCaptions) {
  SectionCard card("Thickness");
  EXPECT_EQ(card.objectName(), "PanelSectionCard");
  EXPECT_EQ(card.styleSheet(), CARD_STYLE);
  auto* heading = qobject_cast<QLabel*>(card.header());
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->objectName(), "PanelSectionHeading");
  EXPECT_EQ(card.findChild<QToolButton*>(), nullptr);

  auto* combo = new QComboBox;
  // The vertical policy is set to something distinctive first, to show that add_field() replaces
  // the horizontal one and keeps the other.
  combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QFrame* row = card.add_field("Thickness", combo);
  EXPECT_TRUE(row->property("panelCardRow").toBool());
  EXPECT_EQ(row->parentWidget(), card.body());
  const auto captions = row->findChildren<QLabel*>();
  ASSERT_EQ(captions.size(), 1);
  EXPECT_EQ(captions[0]->text(), "THICKNESS");
  EXPECT_TRUE(captions[0]->property("panelCardCaption").toBool());
  EXPECT_EQ(combo->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
  EXPECT_EQ(combo->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

  // A layout goes in as it is, and without a caption there is no caption label.
  auto* layout = new QHBoxLayout;
  QFrame* layout_row = card.add_content(layout);
  EXPECT_TRUE(layout_row->findChildren<QLabel*>().isEmpty());
  EXPECT_EQ(layout->parentWidget(), layout_row);

  QLabel* note = card.add_note("Some note");
  EXPECT_TRUE(note->property("panelCardNote").toBool());
  EXPECT_TRUE(note->wordWrap());
  EXPECT_EQ(note->parentWidget(), card.body());
  auto* own = new QLabel("Own label");
  EXPECT_EQ(card.add_note(own), own);
  EXPECT_TRUE(own->property("panelCardNote").toBool());
}

}  // namespace
}  // namespace vgr_app
