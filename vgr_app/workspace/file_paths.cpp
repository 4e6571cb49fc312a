/*
 * Resolves paths to one absolute form and compares two paths as text, without looking at the disk
 * for the comparison.
 */
#include "vgr_app/workspace/file_paths.hpp"

#include <QDir>
#include <QFileInfo>

namespace vgr_app {

QString resolved_path(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  // canonicalFilePath returns an empty string when the file does not exist, hence the fallback to
  // the cleaned absolute path.
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool same_path(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
  constexpr Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
#else
  constexpr Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
#endif
  return QDir::cleanPath(QDir::fromNativeSeparators(a))
             .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), sensitivity) == 0;
}

}  // namespace vgr_app
