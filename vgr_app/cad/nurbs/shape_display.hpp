#pragma once
// Display geometry of CAD shapes: one triangle mesh of their faces and the
// sampled polylines of their edges for the view's patch-boundary overlay.
#include <TopoDS_Shape.hxx>
#include <TopoDS_Solid.hxx>

#include <vector>

#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {

// Meshes the shapes (solids or open shells) at the absolute linear
// deflection; faces keep their orientation, vertices equal to 7 decimals are
// merged across shared edges and the winding is made outward (positive signed
// volume). The shapes themselves are not touched: the triangulation is built
// on a topological copy, so the result does not depend on triangulations left
// by earlier calls and shared models can be tessellated from any thread.
// Throws std::runtime_error when no face could be triangulated.
vgr_v2::TriangleMesh _tessellate_solids(const std::vector<TopoDS_Shape>& shapes, double linear_deflection);
vgr_v2::TriangleMesh _tessellate_solids(const std::vector<TopoDS_Solid>& solids, double linear_deflection);

// One polyline per distinct edge of each shape, in the shape's edge map order,
// sampled at max(deflection, 1e-7); edges that cannot be sampled and
// degenerate two-point polylines are left out.
std::vector<Polyline> _sample_patch_boundaries(const std::vector<TopoDS_Shape>& shapes, double linear_deflection);
std::vector<Polyline> _sample_patch_boundaries(const std::vector<TopoDS_Solid>& solids, double linear_deflection);

}  // namespace vgr_app
