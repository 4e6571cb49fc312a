#pragma once
// Everything needed to show an open file again without reading or smoothing
// it: one record per file tab. A session shares the document, surface, meshes
// and models with the live state; only the reading and structure-smoothing
// jobs change the document and surface in place, while the session is live.
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "vgr_app/cell/parameters.hpp"
#include "vgr_app/cell/translation.hpp"
#include "vgr_app/documents/workers.hpp"
#include "vgr_app/workspace/work_mode_state.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

class FourierFormulaModel;
struct FourierFormulaSettings;

struct DocumentSession {
  DocumentSession(int session_id, QString source_path, QString title)
      : session_id(session_id), source_path(std::move(source_path)), title(std::move(title)) {}

  int session_id;
  QString source_path;
  QString title;
  SurfaceDocumentPtr document;
  SurfacePtr surface;  // null: the file was never read
  MeshPtr source_display_mesh;
  MeshPtr smoothed_display_mesh;
  MeshPtr cell_display_mesh;
  std::optional<vgr_v2::CellMatrix> current_cell_matrix;
  std::optional<vgr_v2::Points> source_fractional;
  std::optional<vgr_v2::Indices> source_faces;
  std::optional<vgr_v2::Points> smoothed_fractional;
  std::optional<vgr_v2::Indices> smoothed_faces;
  std::optional<vgr_v2::Points> cell_fractional;
  std::optional<vgr_v2::Indices> cell_faces;
  std::optional<std::pair<double, double>> baseline_curvature_metrics;
  std::optional<double> current_absolute_mean_curvature;
  std::optional<double> current_rms_curvature;
  int surface_count = 0;
  double parse_seconds = 0.0;
  double centering_seconds = 0.0;
  std::optional<double> smoothing_seconds;
  QString processing_report_text;
  TranslationState translation_state;
  std::optional<CellGeometryState> cell_geometry_state;
  std::shared_ptr<const FourierFormulaSettings> formula_settings;
  std::shared_ptr<const FourierFormulaModel> formula_model;
  QString status_text;
  vgr_v2::Record camera_state;  // null: fit the view instead
  int details_tab_index = 0;
  bool original_visible = true;
  bool smoothed_visible = false;
  bool solid_visible = false;
  bool cell_visible = true;
  bool edges_visible = false;
  std::string work_mode = MESH_WORK_MODE;
  WorkModeState mesh_mode_state;
  WorkModeState nurbs_mode_state;
};

}  // namespace vgr_app
