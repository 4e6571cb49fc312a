#pragma once
// Names and folders of the save dialogs: the suggested file name from the
// active file's stem, the start folder, and the extension a chosen name must
// end with.
#include <QString>
#include <QStringList>
#include <optional>

namespace vgr_app {

// The active file's base name without its extension; "surface" without a
// file (the stem of "surface.lqx").
QString export_source_stem(const std::optional<QString>& source_path);

// The stored folder when it is not empty, else the active file's folder
// (empty without a file).
QString export_start_directory(const QString& stored_directory, const std::optional<QString>& source_path);

// `chosen` as written when its extension is one of `accepted` (compared
// without regard to case); another extension is replaced by `added`, and
// `added` is appended to a name without one.
QString with_export_extension(const QString& chosen, const QStringList& accepted, const QString& added);

}  // namespace vgr_app
