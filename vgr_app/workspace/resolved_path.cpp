/*
 * Asks the file system for the canonical path, which is empty for a missing file, hence the
 * fallback.
 */
#include "vgr_app/workspace/resolved_path.hpp"

#include <QDir>
#include <QFileInfo>

namespace vgr_app {

QString resolved_path(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace vgr_app
