#pragma once
// Paths of open and recent files: one rule for resolving and comparing them.
#include <QString>

namespace vgr_app {

// Absolute with symbolic links resolved; a path that does not exist (any
// more) is only made absolute and cleaned.
QString resolved_path(const QString& path);

// Two paths name the same file by the platform's rule (letter case does not
// count on Windows).
bool same_path(const QString& a, const QString& b);

}  // namespace vgr_app
