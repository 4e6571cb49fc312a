#pragma once
// Export of a generated solid or NURBS surface: binary STL for Mesh
// Solidification, verified STEP for the faceted solid and the two NURBS
// forms. Every writer goes through a temporary sibling that replaces the
// target only once the file is complete (and, for STEP, read back).
#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "vgr_app/documents/background_worker.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// The CAD models are shared immutable; this header needs only their names.
struct NurbsCadModel;
struct NurbsSurfaceCadModel;

// The method key of the open NURBS midsurface (the solid methods' keys are in
// solid_methods.hpp).
inline constexpr const char* NURBS_SURFACE_EXPORT = "nurbs_surface";

struct SolidExport {
  // Triangles for "mesh" and "faceted", patches for the NURBS methods.
  std::int64_t count = 0;
  std::uint64_t byte_count = 0;
  std::string description;
};

// Writes `mesh` (the solid's triangles) or the CAD model of the method to
// `output_path`. `method` is compared in lower case. Throws
// std::invalid_argument for an unknown method or a missing CAD model; the
// writers' failures propagate. On failure the target is untouched and no
// temporary file remains.
SolidExport export_solid_file(const std::filesystem::path& output_path, const vgr_v2::TriangleMesh& mesh,
                              const std::string& method, const std::shared_ptr<const NurbsCadModel>& cad_model,
                              const std::shared_ptr<const NurbsSurfaceCadModel>& surface_model,
                              const vgr_v2::ProgressCallback& progress = {});

class SolidExportWorker : public ProcessingWorker {
  Q_OBJECT

 public:
  // `cad_model` serves "nurbs_surface_solid", `surface_model` "nurbs_surface".
  SolidExportWorker(const QString& output_path, std::shared_ptr<const vgr_v2::TriangleMesh> mesh,
                    const QString& method,
                    std::shared_ptr<const NurbsCadModel> cad_model = {},
                    std::shared_ptr<const NurbsSurfaceCadModel> surface_model = {});

 signals:
  // (target path, seconds, triangle or patch count, file size in bytes, description)
  void exported(const QString& path, double seconds, qint64 count, qint64 byte_count, const QString& description);

 protected:
  void execute() override;

 private:
  QString output_path_;
  std::shared_ptr<const vgr_v2::TriangleMesh> mesh_;  // shared, only read
  QString method_;
  std::shared_ptr<const NurbsCadModel> cad_model_;
  std::shared_ptr<const NurbsSurfaceCadModel> surface_model_;
};

}  // namespace vgr_app
