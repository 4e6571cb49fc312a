#pragma once
// Names and folders of the save dialogs: the suggested file name from the
// active file's stem, the start folder, and the extension a chosen name must
// end with.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>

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

// One row of the export commands' table: the save dialog's title, the
// suggested file name, its filter, the extensions accepted as chosen and the
// one added otherwise. `offers_3mf`: the dialog also offers 3MF_FILTER.
struct ExportChoice {
  QString title;
  QString file_name;
  QString filter;
  QStringList accepted;
  QString added;
  bool offers_3mf = false;
};

inline const char* const THREE_MF_FILTER = "3D Manufacturing Format (*.3mf)";
inline const char* const THREE_MF_EXTENSION = ".3mf";
// The binary STL estimate that asks before exporting (512 MiB).
inline constexpr std::uint64_t LARGE_STL_EXPORT_BYTES = 536870912;

// The dialog's filter text: the row's filter, then 3MF when offered.
QString export_dialog_filter(const ExportChoice& choice);

// The tiled smoothed surface (Mesh mode without a solid).
ExportChoice current_model_export_choice(const QString& stem);
// A generated solid by its method key ("mesh", "faceted",
// "nurbs_surface_solid"); null for any other key.
std::optional<ExportChoice> solid_export_choice(const std::string& method_key, bool inversion, const QString& stem);
// The NURBS midsurface.
ExportChoice nurbs_surface_export_choice(const QString& stem);
// Inversion part `number` (1-based) of a mesh or a NURBS solid.
ExportChoice inversion_part_export_choice(bool nurbs, int number, const QString& stem);
// The PNG screenshot: the stem "vgr_view" without a file.
ExportChoice screenshot_export_choice(const std::optional<QString>& source_path);

// The question before a binary STL export estimated at `bytes` for
// `triangles` triangles.
QString large_stl_question(std::uint64_t triangles, std::uint64_t bytes);

}  // namespace vgr_app
