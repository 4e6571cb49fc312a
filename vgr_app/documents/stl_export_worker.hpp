#pragma once
// Binary STL export of the shown periodic model: every periodic source copy
// of the smoothed cell cropped to the translation's output box, streamed one
// copy at a time into a temporary sibling that replaces the target only when
// the file is complete.
#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/documents/background_worker.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// The most triangles a binary STL file can count.
inline constexpr std::uint64_t MAX_BINARY_STL_TRIANGLES = std::numeric_limits<std::uint32_t>::max();
// The header text of the current-model file.
inline constexpr const char* CURRENT_MODEL_STL_HEADER = "Vugra 3D current periodic model";

// The size of a binary STL file of `triangles` triangles: 84 + 50 per triangle.
std::uint64_t binary_stl_size(std::uint64_t triangles);

struct TiledStlExport {
  std::uint64_t triangle_count = 0;
  std::uint64_t byte_count = 0;
};

// Writes the copies of `mesh` (one smoothed cell, Cartesian) at the
// fractional origins, each clipped to the box [lower, upper] and cleaned on
// its own, into the binary STL `output_path`. Progress per copy, rounded
// halves to even; cancellation between copies throws Interrupted. On any
// failure the temporary file is removed and an existing target stays.
TiledStlExport export_tiled_surface_stl(const std::filesystem::path& output_path, const vgr_v2::TriangleMesh& mesh,
                                        const vgr_v2::Points& fractional_origins,
                                        const vgr_v2::CellMatrix& cell_matrix,
                                        const FractionalBound& fractional_lower,
                                        const FractionalBound& fractional_upper,
                                        const vgr_v2::ProgressCallback& progress = {},
                                        const CancellationQuery& cancelled = {});

class StlExportWorker : public ProcessingWorker {
  Q_OBJECT

 public:
  StlExportWorker(const QString& output_path, std::shared_ptr<const vgr_v2::TriangleMesh> mesh,
                  vgr_v2::Points fractional_origins,
                  const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                  const FractionalBound& fractional_upper);

 signals:
  // (target path, seconds, triangle count, file size in bytes)
  void exported(const QString& path, double seconds, qint64 triangle_count, qint64 byte_count);

 protected:
  void execute() override;

 private:
  QString output_path_;
  // Shared and only read: the shown mesh is never changed in place.
  std::shared_ptr<const vgr_v2::TriangleMesh> mesh_;
  vgr_v2::Points origins_;
  vgr_v2::CellMatrix cell_matrix_;
  FractionalBound lower_, upper_;
};

}  // namespace vgr_app
