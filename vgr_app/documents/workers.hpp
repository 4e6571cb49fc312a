#pragma once
// The two reading workers: reading and smoothing a file, and smoothing one
// more structure of an open document.
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/documents/surface_collection.hpp"
#include "vgr_v2/tps.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {

// Payloads handed to the GUI thread. The document is shared: the GUI thread
// owns it after `parsed`, and a selection worker smooths one of its entries.
// Surface and source mesh pointers alias their document entry.
using SurfaceDocumentPtr = std::shared_ptr<SurfaceDocument>;
using SurfacePtr = std::shared_ptr<vgr_v2::TPS>;
using MeshPtr = std::shared_ptr<const vgr_v2::TriangleMesh>;

// Registers the payload types for queued connections (idempotent).
void register_worker_metatypes();

// The part both reading workers share: smoothing one entry of a document and
// preparing it for display, with the job steps named.
class SmoothingWorker : public ProcessingWorker {
 public:
  // Refine the smoothed surface to the minimal surface of its cell before it
  // is prepared for display (off by default).
  void set_minimal_surface(bool enabled) { minimal_surface_ = enabled; }

 protected:
  // `curvature_coloring`: the view colours by curvature, so the display
  // preparation measures |H| too.
  SmoothingWorker(std::string job_name, bool curvature_coloring)
      : ProcessingWorker(std::move(job_name)), curvature_coloring_(curvature_coloring) {}
  // Smooths the entry in place and returns the smoothing seconds.
  double _smooth_entry(SurfaceDocument& document, std::int64_t index);
  // Normals, fractional vertices and the view's crop of the source mesh.
  void _prepare_source_display(SurfaceEntry& entry) const;

 private:
  void _prepare_smoothed_display(SurfaceEntry& entry) const;

  bool curvature_coloring_;
  bool minimal_surface_ = false;
};

// Reads an LQX file, builds its document with a centred preview mesh per
// structure, reports it, then smooths the first structure.
class SurfacePipelineWorker : public SmoothingWorker {
  Q_OBJECT

 public:
  explicit SurfacePipelineWorker(const QString& source_path, bool curvature_coloring = false);

 signals:
  // (document, its active entry's source mesh, parse seconds, centring
  // seconds, number of surfaces)
  void parsed(const vgr_app::SurfaceDocumentPtr& document, const vgr_app::MeshPtr& source_mesh,
              double parse_seconds, double centering_seconds, int surface_count);
  // (the smoothed surface, smoothing seconds)
  void smoothed(const vgr_app::SurfacePtr& surface, double elapsed_seconds);

 protected:
  void execute() override;

 private:
  std::string source_path_;
};

// Smooths the structure at `structure_index` of an open document in place.
class SurfaceSelectionWorker : public SmoothingWorker {
  Q_OBJECT

 public:
  SurfaceSelectionWorker(SurfaceDocumentPtr document, std::int64_t structure_index, bool curvature_coloring = false);

 signals:
  void smoothed(const vgr_app::SurfacePtr& surface, double elapsed_seconds);

 protected:
  void execute() override;

 private:
  SurfaceDocumentPtr document_;
  std::int64_t structure_index_;
};

// The entry's surface as a pointer that keeps the whole document alive.
SurfacePtr entry_surface(const SurfaceDocumentPtr& document, std::int64_t index);
// The entry's source mesh, likewise.
MeshPtr entry_source_mesh(const SurfaceDocumentPtr& document, std::int64_t index);

}  // namespace vgr_app

Q_DECLARE_METATYPE(vgr_app::SurfaceDocumentPtr)
Q_DECLARE_METATYPE(vgr_app::SurfacePtr)
Q_DECLARE_METATYPE(vgr_app::MeshPtr)
