/*
 * Checks that named icons load from the asset directory and that the application icon is assembled
 * from its image files, with an .ico as fallback. An icon that cannot be found comes back null,
 * with no exception.
 */
#include "vgr_app/chrome/icons.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace vgr_app {
namespace {

TEST(Icons, EveryAssetNameLoadsAndUnknownNamesGiveAnEmptyIcon) {
  for (const char* name : {"apply", "cell", "copy", "dock_close", "dock_float", "export", "fit", "info", "open",
                           "open_primary", "plus", "remove", "reset", "screenshot", "settings", "spin_down",
                           "spin_up", "tab_close", "thickness", "thickness_primary", "translation", "window_close",
                           "window_maximize", "window_minimize", "window_restore"}) {
    const QIcon icon = ui_icon(name);
    EXPECT_FALSE(icon.isNull()) << name;
    // A QIcon can be non-null although its image fails to load, so rendering a pixmap proves that
    // the asset is readable.
    EXPECT_FALSE(icon.pixmap(24, 24).isNull()) << name;
  }
  EXPECT_TRUE(ui_icon("no_such_icon").isNull());
}

TEST(Icons, ApplicationIconHasEverySize) {
  const QIcon icon = application_icon();
  ASSERT_FALSE(icon.isNull());
  const auto sizes = icon.availableSizes();
  EXPECT_EQ(sizes.size(), 12);
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(512, 512)));
}

TEST(Icons, ApplicationIconFallsBackToTheIcoAndMayBeEmpty) {
  QTemporaryDir directory;
  EXPECT_TRUE(application_icon_from(directory.path()).isNull());

  // The .ico is tested alone before a PNG joins it, so each source is seen to work in turn.
  ASSERT_TRUE(QFile::copy(icon_directory() + "/vugra3d.ico", directory.filePath("vugra3d.ico")));
  const QIcon from_ico = application_icon_from(directory.path());
  EXPECT_FALSE(from_ico.isNull());
  EXPECT_FALSE(from_ico.pixmap(32, 32).isNull());

  // PNG sizes win over the .ico.
  ASSERT_TRUE(QFile::copy(icon_directory() + "/icon-48.png", directory.filePath("icon-48.png")));
  // Only 48 × 48 is listed, so the .ico is not merged in once a PNG is present.
  EXPECT_EQ(application_icon_from(directory.path()).availableSizes(), QList<QSize>{QSize(48, 48)});
}

}  // namespace
}  // namespace vgr_app
