/*
 * Turns the model on show into 3MF objects and writes them as a background job. The free functions
 * build the object list, either one cropped periodic surface or a solid with its parts. The worker
 * receives such a builder as a callback, runs it on its own thread, hands the list to write_3mf
 * and emits the totals with the elapsed time.
 */
#include "vgr_app/documents/three_mf_export_worker.hpp"

#include <chrono>
#include <cmath>

namespace vgr_app {

std::vector<ThreeMfObject> tiled_surface_3mf_objects(const vgr_v2::TriangleMesh& mesh,
                                                     const vgr_v2::Points& fractional_origins,
                                                     const vgr_v2::CellMatrix& cell_matrix,
                                                     const FractionalBound& fractional_lower,
                                                     const FractionalBound& fractional_upper,
                                                     const FractionCallback& progress) {
  std::vector<ThreeMfObject> objects;
  objects.push_back({"Current periodic model",
                     materialize_periodic_mesh(mesh, fractional_origins, cell_matrix, fractional_lower,
                                               fractional_upper, progress),
                     ThreeMfObjectType::surface});
  return objects;
}

std::vector<ThreeMfObject> solid_3mf_objects(const vgr_v2::TriangleMesh& solid, const std::vector<MeshPtr>& parts,
                                             int first_part_number) {
  std::vector<ThreeMfObject> objects;
  // Without parts the whole solid is the one object; with parts `solid` itself is not written.
  if (parts.empty()) {
    objects.push_back({"Mesh Solidification", solid, ThreeMfObjectType::model});
    return objects;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The number follows the position in the list, so a null part is skipped but still uses up its
    // number: with a first number of 1, a null second entry leaves Part 1 and Part 3.
    const std::size_t number = i + static_cast<std::size_t>(first_part_number);
    if (parts[i]) objects.push_back({"Mesh Inversion Part " + std::to_string(number), *parts[i]});
  }
  return objects;
}

std::string solid_3mf_description(std::int64_t object_count) {
  return "watertight Mesh Solidification; " + std::to_string(object_count) + " 3MF object" +
         (object_count == 1 ? "" : "s") + " in millimetres";
}

ThreeMfExportWorker::ThreeMfExportWorker(const QString& output_path, ObjectSource objects)
    : ProcessingWorker("Exporting 3MF"), output_path_(output_path), objects_(std::move(objects)) {}

void ThreeMfExportWorker::execute() {
  const auto start = std::chrono::steady_clock::now();
  set_step("preparing the 3MF objects");
  // The objects take the first half of the progress, writing the rest.
  const std::vector<ThreeMfObject> objects =
      objects_([&](int value) { emit progress(static_cast<int>(std::lround(0.5 * value))); });
  // write_3mf takes no cancellation query, so this is the last point at which a stop keeps the
  // file from being written.
  if (interruption_requested()) throw Interrupted();
  set_step("writing " + output_path_.toStdString());
  // Brings the bar to the halfway mark even when the object source reported no progress of its
  // own.
  emit progress(50);
  const ThreeMfExport result = write_3mf(output_path_.toStdString(), objects);
  emit progress(100);
  emit exported(output_path_, seconds_since(start), static_cast<qint64>(result.triangle_count),
                static_cast<qint64>(result.byte_count),
                QString::fromStdString(solid_3mf_description(result.object_count)));
}

}  // namespace vgr_app
