#pragma once
// The 3MF export job: the objects of the chosen model (the solid, its
// inversion parts, or the tiled surface welded into one open surface) are
// prepared and written on the worker's thread.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/documents/three_mf_export.hpp"

namespace vgr_app {

using MeshPtr = std::shared_ptr<const vgr_v2::TriangleMesh>;

// The tiled surface as one open 3MF surface object: every periodic source
// copy cropped to the box, seams between copies welded.
std::vector<ThreeMfObject> tiled_surface_3mf_objects(const vgr_v2::TriangleMesh& mesh,
                                                     const vgr_v2::Points& fractional_origins,
                                                     const vgr_v2::CellMatrix& cell_matrix,
                                                     const FractionalBound& fractional_lower,
                                                     const FractionalBound& fractional_upper,
                                                     const FractionCallback& progress = {});

// A Mesh Solidification solid: with parts (an inversion), one object per part
// named "Mesh Inversion Part " + number, counting from `first_part_number`;
// else one object "Mesh Solidification".
std::vector<ThreeMfObject> solid_3mf_objects(const vgr_v2::TriangleMesh& solid, const std::vector<MeshPtr>& parts,
                                             int first_part_number = 1);

// The description of a written 3MF solid file.
std::string solid_3mf_description(std::int64_t object_count);

class ThreeMfExportWorker : public ProcessingWorker {
  Q_OBJECT

 public:
  // Makes the objects on the worker thread, reporting progress 0 to 100.
  using ObjectSource = std::function<std::vector<ThreeMfObject>(const vgr_v2::ProgressCallback& progress)>;

  ThreeMfExportWorker(const QString& output_path, ObjectSource objects);

 signals:
  // (target path, seconds, triangle count, file size in bytes, the
  // description of a solid file)
  void exported(const QString& path, double seconds, qint64 triangle_count, qint64 byte_count,
                const QString& description);

 protected:
  void execute() override;

 private:
  QString output_path_;
  ObjectSource objects_;
};

}  // namespace vgr_app
