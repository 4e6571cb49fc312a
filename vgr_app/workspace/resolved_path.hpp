#pragma once
// The one form in which the program compares and remembers file paths.
#include <QString>

namespace vgr_app {

// Absolute with symbolic links resolved; a path that does not exist (any
// more) is only made absolute and cleaned.
QString resolved_path(const QString& path);

}  // namespace vgr_app
