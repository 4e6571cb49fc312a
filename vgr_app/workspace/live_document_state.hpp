#pragma once
// The document state of the file shown in the workspace: what the main window
// works on and what a file tab's session keeps of it, so that switching tabs
// is one copy each way. Meshes, surface and document are shared by pointer
// with the session and the view; only the reading and structure-smoothing
// jobs change the document and surface in place.
#include <QString>
#include <optional>
#include <utility>

#include "vgr_app/cell/translation.hpp"
#include "vgr_app/documents/workers.hpp"
#include "vgr_app/view/tiled_layer_geometry.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

struct LiveDocumentState {
  // All structures of the file.
  SurfaceDocumentPtr document;
  // The active structure; after smoothing, its smoothed state. Null: the
  // file has not been read.
  SurfacePtr surface;
  // Centred source surface in Cartesian millimetres (the view's "original").
  MeshPtr source_display_mesh;
  // Smoothed surface in the current cell (the view's "smoothed").
  MeshPtr smoothed_display_mesh;
  // Vertex normals of the two display meshes, computed off the GUI thread;
  // null when none were prepared (the view then shades the mesh itself).
  NormalsPtr source_normals;
  NormalsPtr smoothed_normals;
  // The view's cropped copies of the two meshes for the arrangement last
  // shown, so that showing the file again does not crop again.
  TiledLayerGeometryPtr source_tiling;
  TiledLayerGeometryPtr smoothed_tiling;
  // The unit-cell box.
  MeshPtr cell_display_mesh;
  // Cell matrix now in use: the edited cell or the file's.
  std::optional<vgr_v2::CellMatrix> current_cell_matrix;
  // Vertices in fractional coordinates and faces of the source mesh, the
  // smoothed mesh and the cell box; a new cell rebuilds the meshes from them.
  // Shared, not copied: a capture or a job costs no copy of them.
  PointsPtr source_fractional;
  IndicesPtr source_faces;
  PointsPtr smoothed_fractional;
  IndicesPtr smoothed_faces;
  PointsPtr cell_fractional;
  IndicesPtr cell_faces;
  // (absolute mean, RMS) curvature of the smoothed mesh in the file's cell.
  std::optional<std::pair<double, double>> baseline_curvature_metrics;
  // Curvature values shown on the Info page.
  std::optional<double> current_absolute_mean_curvature;
  std::optional<double> current_rms_curvature;
  // Number of structures in the file.
  int surface_count = 0;
  // Timings reported by the reading job.
  double parse_seconds = 0.0;
  double centering_seconds = 0.0;
  // Smoothing time of the active structure.
  std::optional<double> smoothing_seconds;
  // Text of the processing report.
  QString processing_report_text;
  // Tiling and phase offset.
  TranslationState translation_state;

  // Forgets what belongs to the active structure before another one of the
  // same file is shown: surface, meshes, cell matrix, fractional copies,
  // curvatures and translation. The document, its structure count, the
  // reading timings, the smoothing time and the report text are kept.
  void clear_structure();
};

}  // namespace vgr_app
