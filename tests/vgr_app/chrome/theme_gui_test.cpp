/*
 * Checks the application-wide theme in two ways: by its settings (palette, style sheet, icon, base
 * style) and by grabbing widgets and measuring their pixels. The theme is installed once per
 * QApplication, which the tests in this program share, so each test applies it itself and must
 * leave it intact. The pixel tests compare brightness with thresholds, which tolerates
 * antialiasing.
 */
#include "vgr_app/chrome/theme.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QFileInfo>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>

#include "vgr_app/chrome/icons.hpp"

namespace vgr_app {
namespace {

TEST(ApplicationTheme, AppliesFusionPaletteSheetAndIconOnce) {
  apply_application_theme(nullptr);  // no application: nothing happens
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  apply_application_theme(app);

  EXPECT_TRUE(app->property("vgrThemeApplied").toBool());
  const QPalette palette = QApplication::palette();
  EXPECT_EQ(palette.color(QPalette::Window), QColor("#202020"));
  EXPECT_EQ(palette.color(QPalette::Base), QColor("#2A2A2A"));
  EXPECT_EQ(palette.color(QPalette::Highlight), QColor("#FFC107"));
  EXPECT_EQ(palette.color(QPalette::HighlightedText), QColor("#211700"));
  EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), QColor("#777777"));
  EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor("#777777"));
  EXPECT_FALSE(QApplication::windowIcon().isNull());

  // Every placeholder became the path of an asset that can be read.
  const QString sheet = app->styleSheet();
  // Placeholders are written between @ signs, so one left in the sheet means a name was not
  // replaced.
  EXPECT_FALSE(sheet.contains('@'));
  const QRegularExpression url(R"(url\(([^)]+)\))");
  int urls = 0;
  for (auto it = url.globalMatch(sheet); it.hasNext(); ++urls) {
    const QString path = it.next().captured(1);
    EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    // In a style sheet a backslash starts an escape sequence, so paths need forward slashes on
    // every platform.
    EXPECT_FALSE(path.contains('\\'));
  }
  EXPECT_EQ(urls, 5);  // dock close and float, combo arrow, spin up and down
  EXPECT_TRUE(sheet.contains(asset_path("spin_up")));

  // A later call (another window) leaves the application as it is.
  app->setStyleSheet("QWidget { color: red; }");
  apply_application_theme(app);
  EXPECT_EQ(app->styleSheet(), "QWidget { color: red; }");
  // Beneath the style sheet the widget style is Fusion.
  app->setStyleSheet(QString());
  EXPECT_STREQ(QApplication::style()->metaObject()->className(), "QFusionStyle");
  // Puts the theme back for later tests. Calling apply_application_theme() would not do it, since
  // it leaves an already themed application alone.
  app->setStyleSheet(sheet);
}

TEST(ApplicationTheme, StyleSheetHasItsRules) {
  // This is the raw text before substitution, so the placeholders must still be there. One opening
  // brace per rule makes the count a check on lost or added rules.
  const QString sheet = QString::fromUtf8(STYLE_SHEET);
  EXPECT_EQ(sheet.count('{'), 90);
  EXPECT_EQ(sheet.count('{'), sheet.count('}'));
  for (const char* placeholder : {"@DOCK_CLOSE_ICON@", "@DOCK_FLOAT_ICON@", "@SPIN_UP_ICON@", "@SPIN_DOWN_ICON@"}) {
    EXPECT_TRUE(sheet.contains(placeholder)) << placeholder;
  }
}

// The brightest grey value of a region of an image.
int _brightest(const QImage& image, const QRect& region) {
  int brightest = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) brightest = std::max(brightest, qGray(image.pixel(x, y)));
  }
  return brightest;
}

// Lets each test run alone or in any order, as a repeated call changes nothing.
QApplication* _themed_application() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  apply_application_theme(app);
  return app;
}

TEST(ApplicationTheme, DisabledMenuItemsAreDrawnInTheDisabledColour) {
  _themed_application();
  QMenu menu;
  QAction* enabled = menu.addAction("Enabled item");
  QAction* disabled = menu.addAction("Disabled item");
  disabled->setEnabled(false);
  // popup() returns at once, whereas exec() would block until the menu closed. Waiting for
  // exposure ensures that the menu is on screen before it is grabbed.
  menu.popup(QPoint(100, 100));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  const QImage image = menu.grab().toImage();
  EXPECT_GE(_brightest(image, menu.actionGeometry(enabled)), 0xE0);
  // Text in #777777, antialiased: nothing brighter than the colour itself.
  EXPECT_LE(_brightest(image, menu.actionGeometry(disabled)), 0x80);
  menu.close();
}

TEST(ApplicationTheme, DialogButtonsCarryNoStockIcons) {
  _themed_application();
  // The box is never shown; its buttons exist as soon as they are added. The Critical icon belongs
  // to the message and not to a button.
  QMessageBox box(QMessageBox::Critical, "Vugra 3D", "Message", QMessageBox::Ok | QMessageBox::Cancel);
  box.addButton(QMessageBox::Save);
  ASSERT_EQ(box.buttons().size(), 3);
  for (const QAbstractButton* button : box.buttons()) {
    EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
  }
}

TEST(ApplicationTheme, DockTitleButtonsAreFullSizeAndShowTheirIcons) {
  _themed_application();
  QMainWindow window;
  window.resize(600, 300);
  window.setCentralWidget(new QLabel("view"));
  // The window takes ownership of the dock and the labels, so they are destroyed with it at the
  // end of the test.
  auto* dock = new QDockWidget("Details", &window);
  dock->setWidget(new QLabel("content"));
  window.addDockWidget(Qt::RightDockWidgetArea, dock);
  dock->setMinimumWidth(300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The dock's content is a plain label, so the buttons found can only be those of the title bar.
  const QList<QAbstractButton*> buttons = dock->findChildren<QAbstractButton*>();
  ASSERT_EQ(buttons.size(), 2);  // float and close
  const QImage image = dock->grab().toImage();
  for (const QAbstractButton* button : buttons) {
    // 18 pixels of content inside the 3px padding and the 2px side margins.
    EXPECT_GE(button->width(), 18 + 2 * 3 + 2 * 2);
    EXPECT_GE(button->height(), 18);
    // Compares each button with the other one; padding and margins must not make them overlap.
    EXPECT_FALSE(button->geometry().intersects(buttons.first() == button ? buttons.last()->geometry()
                                                                          : buttons.first()->geometry()));
    // The icon strokes (#BDBDBD) show on the #2A2A2A title.
    EXPECT_GE(_brightest(image, button->geometry()), 0x70) << button->metaObject()->className();
  }
}

}  // namespace
}  // namespace vgr_app
