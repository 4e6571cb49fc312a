/*
 * Builds what a save dialog needs for an export: title, suggested file name, filter and
 * extensions, gathered in an ExportChoice. The stem from export_source_stem goes into one of the
 * choice functions, export_dialog_filter turns the row into the dialog's filter text, and
 * with_export_extension settles the name the user picked. The functions keep no state, open no
 * dialog and write no file.
 */
#include "vgr_app/workspace/export_names.hpp"

#include <QFileInfo>

#include "vgr_v2/number_format.hpp"

namespace vgr_app {

QString export_source_stem(const std::optional<QString>& source_path) {
  // completeBaseName cuts at the last dot only, so "part.v2.lqx" gives "part.v2".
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
  // Covers three cases: no dot (-1), a leading dot, and a dot that belongs to a folder. For
  // "/tmp/a.b/part" the name starts at 9 and the last dot is at 6, so `added` is appended.
  if (dot <= name_start) return chosen + added;
  const QString extension = chosen.mid(dot);
  for (const QString& allowed : accepted) {
    if (extension.compare(allowed, Qt::CaseInsensitive) == 0) return chosen;
  }
  // The old extension goes with its dot, and `added` brings its own: "part.txt" with ".stl"
  // becomes "part.stl".
  return chosen.left(dot) + added;
}

namespace {

const char* const BINARY_STL_FILTER = "Binary STL (*.stl)";
const QStringList STEP_EXTENSIONS{".step", ".stp"};

ExportChoice stl_choice(const QString& title, const QString& file_name) {
  // 3MF is signalled by the final flag alone; `accepted` holds just ".stl", so a caller must
  // handle a chosen ".3mf" name itself.
  return {title, file_name, BINARY_STL_FILTER, {".stl"}, ".stl", true};
}
ExportChoice step_choice(const QString& title, const QString& file_name, const QString& filter) {
  return {title, file_name, filter, STEP_EXTENSIONS, ".step", false};
}

}  // namespace

QString export_dialog_filter(const ExportChoice& choice) {
  // Qt separates the entries of a filter list with ";;".
  return choice.offers_3mf ? choice.filter + ";;" + THREE_MF_FILTER : choice.filter;
}

ExportChoice current_model_export_choice(const QString& stem) {
  return stl_choice("Export current model", stem + "_current_model.stl");
}

std::optional<ExportChoice> solid_export_choice(const std::string& method_key, bool inversion, const QString& stem) {
  if (method_key == "mesh") {
    // `inversion` changes the suggested name of the mesh method only; the two STEP methods below
    // ignore it.
    return stl_choice("Export Mesh Solidification", stem + (inversion ? "_mesh_inversion.stl" : "_mesh_solid.stl"));
  }
  if (method_key == "faceted") {
    return step_choice("Export Faceted Solid", stem + "_faceted_solid.step", "Faceted Solid STEP (*.step *.stp)");
  }
  if (method_key == "nurbs_surface_solid") {
    return step_choice("Export NURBS Surface + Solid", stem + "_nurbs_solid.step", "NURBS Solid STEP (*.step *.stp)");
  }
  return std::nullopt;
}

ExportChoice nurbs_surface_export_choice(const QString& stem) {
  return step_choice("Export NURBS Surface", stem + "_nurbs_surface.step", "NURBS Surface STEP (*.step *.stp)");
}

ExportChoice inversion_part_export_choice(bool nurbs, int number, const QString& stem) {
  const QString title = "Export Inversion Part " + QString::number(number);
  if (nurbs) {
    return step_choice(title, stem + "_nurbs_inversion_part_" + QString::number(number) + ".step",
                       "NURBS Solid STEP (*.step *.stp)");
  }
  return stl_choice(title, stem + "_mesh_inversion_part_" + QString::number(number) + ".stl");
}

ExportChoice screenshot_export_choice(const std::optional<QString>& source_path) {
  // The fallback is chosen here because export_source_stem would answer "surface" without a file.
  const QString stem = source_path ? export_source_stem(source_path) : QStringLiteral("vgr_view");
  return {"Screenshot", stem + "_view.png", "PNG image (*.png)", {".png"}, ".png", false};
}

QString large_stl_question(std::uint64_t triangles, std::uint64_t bytes) {
  return "The current model STL will contain approximately " +
         QString::fromStdString(vgr_v2::format_count(static_cast<std::int64_t>(triangles))) +
         " triangles and use approximately " +
         QString::fromStdString(vgr_v2::format_bytes(static_cast<double>(bytes))) + ". Continue?";
}

}  // namespace vgr_app
