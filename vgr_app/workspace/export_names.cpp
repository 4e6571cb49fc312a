#include "vgr_app/workspace/export_names.hpp"

#include <QFileInfo>

namespace vgr_app {

QString export_source_stem(const std::optional<QString>& source_path) {
  return QFileInfo(source_path.value_or(QStringLiteral("surface.lqx"))).completeBaseName();
}

QString export_start_directory(const QString& stored_directory, const std::optional<QString>& source_path) {
  if (!stored_directory.isEmpty()) return stored_directory;
  return source_path ? QFileInfo(*source_path).absolutePath() : QString();
}

QString with_export_extension(const QString& chosen, const QStringList& accepted, const QString& added) {
  // The extension starts at the last dot of the file name; a name whose only
  // dot leads it (".wl") has none.
  const qsizetype name_start = chosen.lastIndexOf('/') + 1;
  const qsizetype dot = chosen.lastIndexOf('.');
  if (dot <= name_start) return chosen + added;
  const QString extension = chosen.mid(dot);
  for (const QString& allowed : accepted) {
    if (extension.compare(allowed, Qt::CaseInsensitive) == 0) return chosen;
  }
  return chosen.left(dot) + added;
}

}  // namespace vgr_app
