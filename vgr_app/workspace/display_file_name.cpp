#include "vgr_app/workspace/display_file_name.hpp"

#include <QFileInfo>

namespace vgr_app {

QString display_file_name(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  // The extension is the last dot's part, unless the dot starts the name
  // (".hidden") or ends it ("name.").
  const qsizetype dot = name.lastIndexOf('.');
  const bool has_suffix = dot > 0 && dot < name.size() - 1;
  QString stem = has_suffix ? name.left(dot) : name;
  const QString suffix = has_suffix ? name.mid(dot) : QString();
  qsizetype end = stem.size();
  while (end > 0 && stem.at(end - 1).isSpace()) --end;
  stem.truncate(end);
  return stem + suffix;
}

}  // namespace vgr_app
