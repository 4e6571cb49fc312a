#pragma once
// Where the application icon and the SVG assets live, and loading them.
// Both are compiled into the GUI library as Qt resources, so a build tree and
// an installed program find them alike.
#include <QIcon>
#include <QString>

namespace vgr_app {

// The folder with icon-<size>.png and vugra3d.ico.
QString icon_directory();
// The folder with one <name>.svg per icon name.
QString asset_directory();
// The path of the asset <name>.svg (forward slashes), whether or not it exists.
QString asset_path(const QString& name);

// Every PNG size of the icon folder that exists, else the .ico; may be empty.
QIcon application_icon();
QIcon application_icon_from(const QString& directory);

// The SVG icon of that name, or an empty icon when there is no such file.
QIcon ui_icon(const QString& name);
QIcon ui_icon_from(const QString& directory, const QString& name);

}  // namespace vgr_app
