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
#include "vgr_app/workspace/live_document_state.hpp"
#include "vgr_app/workspace/work_mode_state.hpp"
#include "vgr_v2/record.hpp"

namespace vgr_app {

class FourierFormulaModel;
struct FourierFormulaSettings;

struct DocumentSession {
  DocumentSession(int session_id, QString source_path, QString title)
      : session_id(session_id), source_path(std::move(source_path)), title(std::move(title)) {}

  int session_id;
  QString source_path;
  QString title;
  // The file's document state, made live again when its tab is selected.
  LiveDocumentState document_state;
  // Panel, formula and camera state, stored only once the file has been read.
  std::optional<CellGeometryState> cell_geometry_state;
  std::shared_ptr<const FourierFormulaSettings> formula_settings;
  std::shared_ptr<const FourierFormulaModel> formula_model;
  vgr_v2::Record camera_state;  // null: fit the view instead
  // Status text, details tab, visibility toggles and work mode.
  QString status_text;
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
