#pragma once
// The two records the NURBS pipeline hands from stage to stage: the open
// NURBS Surface and the closed NURBS solid. Both are immutable once built and
// shared as std::shared_ptr<const T>; copies of a record share its
// OpenCASCADE shapes by reference, so nothing may modify a shape reached
// through a model (tessellate or transform copies instead).
#include <TopoDS_Shape.hxx>
#include <TopoDS_Solid.hxx>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// A sampled CAD edge for the view overlay, n x 3 Cartesian points.
using Polyline = vgr_v2::Points;

struct NurbsSurfaceCadModel {
  std::vector<TopoDS_Shape> shapes;            // the sewn open shells
  std::int64_t patch_count = 0;                // faces of all shapes
  std::int64_t b_spline_face_count = 0;        // B-Spline or Bezier faces
  std::int64_t construction_mesh_faces = 0;    // triangles of the fitted midsurface
  std::vector<Polyline> patch_boundaries;      // sampled CAD edges
  std::optional<vgr_v2::TriangleMesh> preview;
  vgr_v2::Record info;                         // the fit's or transformation's info record; null when absent
  std::optional<vgr_v2::Points> source_fractional_vertices;
  std::optional<vgr_v2::Indices> source_faces;
  std::optional<vgr_v2::IndexVector> source_patch_ids;
  // For a transformed model: the canonical model it was made from and the
  // cell in which that model is valid.
  std::shared_ptr<const NurbsSurfaceCadModel> canonical_model;
  std::optional<vgr_v2::CellMatrix> canonical_cell_matrix;
};

struct NurbsCadModel {
  std::vector<TopoDS_Solid> solids;            // in result order
  std::int64_t patch_count = 0;                // faces of all solids
  std::int64_t b_spline_face_count = 0;
  std::int64_t construction_mesh_faces = 0;
  std::vector<Polyline> patch_boundaries;
  std::shared_ptr<const NurbsSurfaceCadModel> source_surface;
  std::int64_t exact_offset_face_count = 0;    // faces on offset surfaces
  std::int64_t planar_face_count = 0;          // planar faces (cut faces of an inversion)
  std::vector<vgr_v2::TriangleMesh> component_previews;  // one per solid, inversions only
};

using NurbsSurfaceCadModelPtr = std::shared_ptr<const NurbsSurfaceCadModel>;
using NurbsCadModelPtr = std::shared_ptr<const NurbsCadModel>;

}  // namespace vgr_app
