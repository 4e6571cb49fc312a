#pragma once
// The name under which a file is shown: tabs, window title, recent list.
#include <QString>

namespace vgr_app {

// The file's base name with the white space at the end of its stem removed
// and the extension appended again ("gyroid .lqx" -> "gyroid.lqx"); leading
// white space is kept.
QString display_file_name(const QString& path);

}  // namespace vgr_app
