/*
 * Writes one solid or surface in the format chosen by a method key and gathers a count, a file
 * size and a description for the user. The free function picks the writer, reads its figures from
 * the returned record and measures the file at the end. The worker runs the same function with its
 * progress sink and emits the result as a signal; an exception leaves execute() before that
 * signal.
 */
#include "vgr_app/documents/solid_export_worker.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cad/nurbs/step_writers.hpp"
#include "vgr_app/cad/solid_export.hpp"
#include "vgr_app/cad/step_io.hpp"
#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/stl_writer.hpp"

namespace vgr_app {
namespace {

// Only 1 takes the singular: "0 solids", "1 solid", "2 solids".
std::string solids_text(std::int64_t count) {
  return std::to_string(count) + " solid" + (count == 1 ? "" : "s");
}

// A missing or non-numeric entry counts as 0, so an incomplete record changes the description but
// does not fail the export.
std::int64_t integer(const vgr_v2::Record& record, const char* key) {
  return record.contains(key) && record[key].is_number() ? record[key].get<std::int64_t>() : 0;
}

}  // namespace

SolidExport export_solid_file(const std::filesystem::path& output_path, const vgr_v2::TriangleMesh& mesh,
                              const std::string& method, const std::shared_ptr<const NurbsCadModel>& cad_model,
                              const std::shared_ptr<const NurbsSurfaceCadModel>& surface_model,
                              const vgr_v2::ProgressCallback& progress) {
  std::string key = method;
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII text.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  SolidExport result;
  if (key == FACETED_SOLID) {
    vgr_v2::Record record;
    // The writer gets the path handed in by the atomic wrapper, not output_path itself. The record
    // is captured by reference because its figures are needed after the wrapper has returned.
    write_step_file_atomically(output_path, [&](const std::filesystem::path& path) {
      record = export_solid_step(mesh, path, progress);
    });
    result.count = integer(record, "step_triangles");
    result.description = "valid Faceted B-Rep; " + solids_text(integer(record, "solid_count")) + "; source mesh " +
                         vgr_v2::format_count(integer(record, "source_triangles")) + " triangles";
  } else if (key == NURBS_SURFACE_SOLID) {
    // Checked before the writer is called, so a missing model throws without any file work. The
    // open surface below follows the same rule with its own model.
    if (!cad_model) throw std::invalid_argument("The generated NURBS CAD model is missing.");
    const vgr_v2::Record record = export_nurbs_step(*cad_model, output_path, progress);
    result.count = integer(record, "nurbs_patch_count");
    result.description = "valid NURBS B-Rep; " + solids_text(integer(record, "solid_count")) + "; " +
                         vgr_v2::format_count(integer(record, "b_spline_face_count")) + " B-Spline patches";
    // Offset and planar faces are mentioned only when there are some. With 40 patches, 0 offset
    // faces and 6 planar ones, the text lists the patches and the planar cell faces.
    if (const std::int64_t exact = integer(record, "exact_offset_face_count"); exact != 0) {
      result.description += "; " + vgr_v2::format_count(exact) + " exact NURBS-offset faces";
    }
    if (const std::int64_t planar = integer(record, "planar_face_count"); planar != 0) {
      result.description += "; " + vgr_v2::format_count(planar) + " planar cell faces";
    }
  } else if (key == NURBS_SURFACE_EXPORT) {
    if (!surface_model) throw std::invalid_argument("The generated NURBS Surface is missing.");
    const vgr_v2::Record record = export_nurbs_surface_step(*surface_model, output_path, progress);
    result.count = integer(record, "nurbs_patch_count");
    result.description = "valid open NURBS Surface; " +
                         vgr_v2::format_count(integer(record, "b_spline_face_count")) + " B-Spline patches";
  } else if (key == MESH_SOLIDIFICATION) {
    // The STL writer is given no callback, so progress moves only in two steps, 25 before the
    // write and 100 after it.
    if (progress) progress(25);
    vgr_v2::write_binary_stl(mesh, output_path);
    if (progress) progress(100);
    result.count = mesh.faces.rows();
    result.description = "watertight Mesh Solidification";
  } else {
    // The message quotes the method as the caller spelled it, not the lower-case key.
    throw std::invalid_argument("Unsupported solidification method: " + method);
  }
  // Must stay after the writer: the size is taken from the finished target. A failure to read it
  // throws as well.
  result.byte_count = static_cast<std::uint64_t>(std::filesystem::file_size(output_path));
  return result;
}

// The worker holds its own shared references, so the mesh and models stay alive while it runs even
// if the document drops them.
SolidExportWorker::SolidExportWorker(const QString& output_path, std::shared_ptr<const vgr_v2::TriangleMesh> mesh,
                                     const QString& method,
                                     std::shared_ptr<const NurbsCadModel> cad_model,
                                     std::shared_ptr<const NurbsSurfaceCadModel> surface_model)
    : ProcessingWorker("Exporting the generated solid"),
      output_path_(output_path),
      mesh_(std::move(mesh)),
      method_(method),
      cad_model_(std::move(cad_model)),
      surface_model_(std::move(surface_model)) {}

// Times the whole export, including the size query, and hands the counts on as qint64 for the
// signal's signature.
void SolidExportWorker::execute() {
  const auto start = std::chrono::steady_clock::now();
  set_step("writing " + output_path_.toStdString() + " (" + method_.toStdString() + ")");
  // The NURBS methods write their CAD model and need no mesh.
  static const vgr_v2::TriangleMesh no_mesh;
  const SolidExport result = export_solid_file(output_path_.toStdString(), mesh_ ? *mesh_ : no_mesh,
                                               method_.toStdString(), cad_model_, surface_model_, progress_sink());
  emit exported(output_path_, seconds_since(start), static_cast<qint64>(result.count),
                static_cast<qint64>(result.byte_count), QString::fromStdString(result.description));
}

}  // namespace vgr_app
