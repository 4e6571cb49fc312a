#include "vgr_app/chrome/theme.hpp"

#include <gtest/gtest.h>

#include <QApplication>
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
  EXPECT_FALSE(sheet.contains('@'));
  const QRegularExpression url(R"(url\(([^)]+)\))");
  int urls = 0;
  for (auto it = url.globalMatch(sheet); it.hasNext(); ++urls) {
    const QString path = it.next().captured(1);
    EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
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
  app->setStyleSheet(sheet);
}

TEST(ApplicationTheme, StyleSheetHasItsRules) {
  const QString sheet = QString::fromUtf8(STYLE_SHEET);
  EXPECT_EQ(sheet.count('{'), 90);
  EXPECT_EQ(sheet.count('{'), sheet.count('}'));
  for (const char* placeholder : {"@DOCK_CLOSE_ICON@", "@DOCK_FLOAT_ICON@", "@SPIN_UP_ICON@", "@SPIN_DOWN_ICON@"}) {
    EXPECT_TRUE(sheet.contains(placeholder)) << placeholder;
  }
}

}  // namespace
}  // namespace vgr_app
