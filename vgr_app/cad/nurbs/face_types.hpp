#pragma once
// Counting the faces of a CAD shape by the type of their surface.
#include <TopoDS_Shape.hxx>

#include <cstdint>
#include <string>

namespace vgr_app {

struct BSplineFaceCount {
  std::int64_t faces = 0;
  std::int64_t b_spline_faces = 0;  // on a B-Spline or Bezier surface
};

// The class name of the surface under a face ("Geom_BSplineSurface",
// "Geom_OffsetSurface", "Geom_Plane", ...). A rectangular trimming is looked
// through to the surface it trims: OpenCASCADE reports the trimmed wrapper's
// own name for such faces, and a STEP round trip turns them into B-Splines.
// Empty for a face without a surface.
std::string _face_surface_type(const TopoDS_Shape& face);

BSplineFaceCount _count_b_spline_faces(const TopoDS_Shape& shape);
std::int64_t _count_exact_offset_faces(const TopoDS_Shape& shape);
std::int64_t _count_planar_faces(const TopoDS_Shape& shape);

}  // namespace vgr_app
