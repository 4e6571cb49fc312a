#include "vgr_app/chrome/icons.hpp"

#include <array>

#include <QFileInfo>

// The resources of a static library are registered explicitly (outside any
// namespace, as Q_INIT_RESOURCE requires); safe to call more than once.
static void register_vgr_chrome_resources() { Q_INIT_RESOURCE(chrome_resources); }

namespace vgr_app {

namespace {

constexpr std::array<int, 12> APPLICATION_ICON_SIZES{16, 20, 24, 32, 40, 48, 64, 128, 180, 192, 256, 512};

void _ensure_resources() {
  static const bool registered = [] {
    register_vgr_chrome_resources();
    return true;
  }();
  (void)registered;
}

}  // namespace

QString icon_directory() {
  _ensure_resources();
  return QStringLiteral(":/vgr_app/icons");
}

QString asset_directory() {
  _ensure_resources();
  return QStringLiteral(":/vgr_app/assets");
}

QString asset_path(const QString& name) { return asset_directory() + "/" + name + ".svg"; }

QIcon application_icon_from(const QString& directory) {
  QIcon icon;
  for (int size : APPLICATION_ICON_SIZES) {
    const QString path = directory + QStringLiteral("/icon-%1.png").arg(size);
    if (QFileInfo::exists(path)) icon.addFile(path, QSize(size, size));
  }
  const QString ico = directory + QStringLiteral("/vugra3d.ico");
  if (icon.isNull() && QFileInfo::exists(ico)) icon = QIcon(ico);
  // A packaged Windows executable would fall back to its embedded icon here;
  // elsewhere an executable carries no icon of its own.
  return icon;
}

QIcon application_icon() { return application_icon_from(icon_directory()); }

QIcon ui_icon_from(const QString& directory, const QString& name) {
  const QString path = directory + "/" + name + ".svg";
  if (!QFileInfo::exists(path)) return {};
  return QIcon(path);
}

QIcon ui_icon(const QString& name) { return ui_icon_from(asset_directory(), name); }

}  // namespace vgr_app
