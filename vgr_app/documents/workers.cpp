/*
 * Turns an LQX file into a shared document, prepares its meshes for display and smooths one
 * structure at a time. The pipeline job parses, builds and prepares the source meshes, emits the
 * document, and only then smooths its first entry; the selection job smooths one entry of a
 * document that is already open. Both go through the same smoothing step, which changes the entry
 * in place and then derives the display data from the finished mesh. Results leave as shared
 * pointers into the document, so no surface or mesh is copied for the receiver.
 */
#include "vgr_app/documents/workers.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/documents/minimal_surface_entry.hpp"
#include "vgr_app/documents/tiled_preview_worker.hpp"
#include "vgr_v2/centered_source.hpp"
#include "vgr_v2/curvature_fields.hpp"
#include "vgr_v2/parser.hpp"

namespace vgr_app {

void register_worker_metatypes() {
  // The static initialiser runs once, even when several threads get here together; later calls
  // find it done. The worker constructors call this, so the types are known before a signal is
  // emitted.
  static const bool registered = [] {
    qRegisterMetaType<SurfaceDocumentPtr>();
    qRegisterMetaType<SurfacePtr>();
    qRegisterMetaType<MeshPtr>();
    return true;
  }();
  (void)registered;
}

SurfacePtr entry_surface(const SurfaceDocumentPtr& document, std::int64_t index) {
  // Shares the document's reference count but points at the member, so the surface is not copied
  // and later changes to the entry show through the pointer.
  return SurfacePtr(document, &document->entry(index).surface);
}

MeshPtr entry_source_mesh(const SurfaceDocumentPtr& document, std::int64_t index) {
  return MeshPtr(document, &document->entry(index).source_mesh);
}

namespace {

std::string _structure_step(const SurfaceDocument& document, std::int64_t index) {
  return "smoothing structure " + std::to_string(index + 1) + " (" + document.entry(index).surface.name + ")";
}

// The mesh without ownership: a document entry's tiling must not keep its
// own document alive.
MeshPtr _unowned(const vgr_v2::TriangleMesh& mesh) { return MeshPtr(MeshPtr(), &mesh); }

// The view's crop of one mesh in the default arrangement. Preparing is only
// ahead-of-time work: a crop that fails is left to the view, which reports it.
TiledLayerGeometryPtr _default_tiling(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                      bool curvature) {
  const TiledArrangement arrangement = tiled_arrangement(TranslationState{}, cell_matrix, curvature);
  try {
    // An owning pointer here could close a cycle, document to entry to tiling to document, that
    // reference counting would not release.
    return prepare_tiled_layer_geometry(_unowned(mesh), arrangement.surface_origins, arrangement.clip, curvature);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

// Needs only the source mesh and the cell, so it can run before the entry has been smoothed.
void SmoothingWorker::_prepare_source_display(SurfaceEntry& entry) const {
  entry.source_normals = std::make_shared<const vgr_v2::Points>(vgr_v2::vertex_normals(entry.source_mesh));
  entry.source_fractional =
      std::make_shared<const vgr_v2::Points>(fractional_vertices(entry.source_mesh, entry.surface.ocs));
  entry.source_tiling = _default_tiling(entry.source_mesh, entry.surface.ocs, curvature_coloring_);
}

void SmoothingWorker::_prepare_smoothed_display(SurfaceEntry& entry) const {
  // Smoothing must have filled in the mesh by now; it is dereferenced without a check.
  const vgr_v2::TriangleMesh& mesh = *entry.surface.s_mesh;
  entry.smoothed_curvature_metrics = vgr_v2::curvature_metrics(mesh, entry.surface.ocs);
  entry.smoothed_normals = std::make_shared<const vgr_v2::Points>(vgr_v2::vertex_normals(mesh));
  entry.smoothed_fractional = std::make_shared<const vgr_v2::Points>(fractional_vertices(mesh, entry.surface.ocs));
  entry.smoothed_tiling = _default_tiling(mesh, entry.surface.ocs, curvature_coloring_);
}

double SmoothingWorker::_smooth_entry(SurfaceDocument& document, std::int64_t index) {
  set_step(_structure_step(document, index));
  SurfaceEntry& entry = document.entry(index);
  const auto clock = std::chrono::steady_clock::now();
  entry.surface.smooth(progress_sink(), cancellation_query());
  // Read before the refinement and the display preparation, so the reported seconds cover the
  // smoothing alone.
  const double elapsed = seconds_since(clock);
  if (minimal_surface_) {
    set_step("refining the smoothed surface to the minimal surface");
    apply_minimal_surface(entry, cancellation_query());
  } else {
    // Drops the record of an earlier refinement, which would no longer match the newly smoothed
    // mesh.
    entry.minimal_surface_info = nullptr;
  }
  // Reached only when smoothing and refinement did not throw, so an interrupted entry is not
  // marked here.
  document.mark_smoothed(index, elapsed);
  set_step("preparing the smoothed surface for display");
  _prepare_smoothed_display(entry);
  return elapsed;
}

SurfacePipelineWorker::SurfacePipelineWorker(const QString& source_path, bool curvature_coloring)
    : SmoothingWorker("Reading and smoothing " + source_path.toStdString(), curvature_coloring),
      source_path_(source_path.toStdString()) {
  register_worker_metatypes();
}

void SurfacePipelineWorker::execute() {
  set_step("reading the LQX file");
  auto clock = std::chrono::steady_clock::now();
  vgr_v2::Parser parser(source_path_);
  const double parse_seconds = seconds_since(clock);
  if (parser.surfaces.empty()) throw std::invalid_argument("The LQX file does not contain any surfaces.");

  set_step("building the centred preview meshes");
  clock = std::chrono::steady_clock::now();
  std::vector<vgr_v2::TriangleMesh> source_meshes;
  source_meshes.reserve(parser.surfaces.size());
  for (const vgr_v2::TPS& surface : parser.surfaces) source_meshes.push_back(vgr_v2::centered_source_mesh(surface));
  // Counted before the move below, after which the parser's vector can no longer be relied on.
  const int surface_count = static_cast<int>(parser.surfaces.size());
  auto document = std::make_shared<SurfaceDocument>(std::move(parser.surfaces), std::move(source_meshes));
  const double centering_seconds = seconds_since(clock);
  // Every structure can be chosen later; each is prepared for display now.
  set_step("preparing the preview meshes for display");
  for (std::int64_t i = 0; i < document->size(); ++i) _prepare_source_display(document->entry(i));

  emit parsed(document, entry_source_mesh(document, document->active_index()), parse_seconds, centering_seconds,
              surface_count);

  // From here on the GUI thread shows the document; only the first entry's
  // smoothing fields change, and the GUI reads them after `smoothed`.
  const std::int64_t index = 0;
  const double elapsed = _smooth_entry(*document, index);
  emit smoothed(entry_surface(document, index), elapsed);
}

SurfaceSelectionWorker::SurfaceSelectionWorker(SurfaceDocumentPtr document, std::int64_t structure_index,
                                               bool curvature_coloring)
    : SmoothingWorker("Smoothing structure " + std::to_string(structure_index + 1), curvature_coloring),
      document_(std::move(document)),
      structure_index_(structure_index) {
  register_worker_metatypes();
}

void SurfaceSelectionWorker::execute() {
  // The worker's own shared pointer keeps the document alive during the job, even if other holders
  // let go of it.
  const double elapsed = _smooth_entry(*document_, structure_index_);
  emit smoothed(entry_surface(document_, structure_index_), elapsed);
}

}  // namespace vgr_app
