#pragma once
// The results and controls kept for one work mode ("mesh" or "nurbs"), so
// that switching modes or files never loses a solid or a NURBS surface. The
// NURBS members are only ever set in the "nurbs" mode's state.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// Immutable models and states of the solid and NURBS work; shared by pointer,
// so this header needs their declarations only.
class NurbsSurfaceCadModel;
class NurbsCadModel;
struct ThicknessState;

using MeshPtr = std::shared_ptr<const vgr_v2::TriangleMesh>;
// Sampled CAD edges (n x 3 Cartesian polylines) drawn over a NURBS solid.
using PatchBoundariesPtr = std::shared_ptr<const std::vector<vgr_v2::Points>>;

struct WorkModeState {
  MeshPtr solid_mesh;
  std::vector<MeshPtr> solid_components;
  int selected_solid_component = -1;
  vgr_v2::Record solid_info;  // null when there is no solid
  std::shared_ptr<const NurbsCadModel> solid_cad_model;
  MeshPtr nurbs_surface_mesh;
  std::shared_ptr<const NurbsSurfaceCadModel> nurbs_surface_cad_model;
  std::shared_ptr<const NurbsSurfaceCadModel> nurbs_canonical_surface_cad_model;
  std::optional<vgr_v2::CellMatrix> nurbs_canonical_cell_matrix;
  bool showing_nurbs_surface = false;
  std::shared_ptr<const ThicknessState> thickness_state;
  vgr_v2::Record thickness_result;  // null when none
  // What the view draws for the solid and its parts: copies split at sharp
  // edges with their vertex normals, prepared by the solid job so that
  // showing them shades nothing on the GUI thread. Null: draw the mesh itself.
  MeshPtr solid_display_mesh;
  std::shared_ptr<const vgr_v2::Points> solid_normals;
  std::vector<MeshPtr> solid_component_display_meshes;
  std::vector<std::shared_ptr<const vgr_v2::Points>> solid_component_normals;
  // The CAD edges of each part of a NURBS inversion, sampled by the solid
  // job; empty for the mesh methods.
  std::vector<PatchBoundariesPtr> solid_component_patch_boundaries;
};

// The mesh and normals the view draws for part `index` of the mode's solid,
// or for the whole solid when the index names no part.
struct ShownSolid {
  MeshPtr mesh;
  std::shared_ptr<const vgr_v2::Points> normals;
};
inline ShownSolid shown_solid(const WorkModeState& state, int index) {
  const bool part = index >= 0 && index < static_cast<int>(state.solid_components.size());
  if (!part) return state.solid_display_mesh ? ShownSolid{state.solid_display_mesh, state.solid_normals}
                                             : ShownSolid{state.solid_mesh, nullptr};
  const auto i = static_cast<std::size_t>(index);
  if (i < state.solid_component_display_meshes.size() && i < state.solid_component_normals.size()) {
    return {state.solid_component_display_meshes[i], state.solid_component_normals[i]};
  }
  return {state.solid_components[i], nullptr};
}

inline const char* const MESH_WORK_MODE = "mesh";
inline const char* const NURBS_WORK_MODE = "nurbs";

}  // namespace vgr_app
