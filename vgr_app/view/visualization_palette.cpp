/*
 * Loads and saves the palette through one table of keys and field pointers, so both directions use
 * the same keys.
 */
#include "vgr_app/view/visualization_palette.hpp"

#include <array>
#include <utility>

#include <QSettings>
#include <QString>

namespace vgr_app {

namespace {

const char* const SETTINGS_GROUP = "visualization";

// The settings keys with their fields, in field order.
template <typename Palette>
auto _fields(Palette& palette) {
  // The pointer type follows the argument: writable strings for load, const ones for save. The 8
  // must equal the number of rows; a larger count would leave null pointers that both loops
  // dereference.
  return std::array<std::pair<const char*, decltype(&palette.original)>, 8>{{
      {"original", &palette.original},
      {"smoothed", &palette.smoothed},
      {"solid", &palette.solid},
      {"cell", &palette.cell},
      {"mesh_edges", &palette.mesh_edges},
      {"background_top", &palette.background_top},
      {"background_bottom", &palette.background_bottom},
      {"coloring_mode", &palette.coloring_mode},
  }};
}

}  // namespace

VisualizationPalette VisualizationPalette::load(QSettings& settings) {
  VisualizationPalette palette;
  settings.beginGroup(SETTINGS_GROUP);
  // Each field still holds its default when read, so it serves as its own fallback.
  for (auto [key, field] : _fields(palette)) {
    *field = settings.value(key, QString::fromStdString(*field)).toString().toStdString();
  }
  // Closes the group so that the caller's later keys do not land under it.
  settings.endGroup();
  return palette;
}

void VisualizationPalette::save(QSettings& settings) const {
  settings.beginGroup(SETTINGS_GROUP);
  for (auto [key, field] : _fields(*this)) {
    settings.setValue(key, QString::fromStdString(*field));
  }
  settings.endGroup();
}

}  // namespace vgr_app
