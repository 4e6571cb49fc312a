#pragma once
// What "the current model" of the workspace is, for the commands that export
// or report it: the current work mode's solid (the whole solid, whichever
// part is shown), else in NURBS mode its midsurface, else in Mesh mode the
// tiled smoothed surface. Read from WorkspaceModel::current_mode() and the
// live document; nothing is copied.
#include <memory>
#include <string>
#include <vector>

#include "vgr_app/workspace/work_mode_state.hpp"

namespace vgr_app {

struct WorkspaceModel;

enum class CurrentModelKind {
  none,            // no smoothed surface, or NURBS mode without a midsurface
  tiled_surface,   // the smoothed mesh over the translation's arrangement
  solid,           // the generated solid of the current mode
  nurbs_surface,   // the NURBS midsurface of NURBS mode
};

struct CurrentModel {
  CurrentModelKind kind = CurrentModelKind::none;
  // The solid's method key ("mesh", "faceted", "nurbs_surface_solid") and
  // whether it is an inversion; empty and false for the other kinds.
  std::string method_key;
  bool inversion = false;
  // The mesh to write: the whole solid, the midsurface preview or the
  // smoothed mesh in the current cell (tiled by the exporter).
  MeshPtr mesh;
  std::shared_ptr<const NurbsCadModel> solid_cad_model;
  std::shared_ptr<const NurbsSurfaceCadModel> nurbs_surface_cad_model;
  // The inversion parts of a solid, in the record's order, and the part
  // shown (-1: all).
  std::vector<MeshPtr> parts;
  int selected_part = -1;
};

CurrentModel current_model(const WorkspaceModel& model);

}  // namespace vgr_app
