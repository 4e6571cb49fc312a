/*
 * Finds the class name of the surface under a face and counts the faces of a shape whose name fits
 * a test. The three public counters differ only in the test they hand to count_faces.
 */
#include "vgr_app/cad/nurbs/face_types.hpp"

#include <BRep_Tool.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

namespace vgr_app {
namespace {

template <typename Counted>
std::int64_t count_faces(const TopoDS_Shape& shape, Counted counted) {
  std::int64_t count = 0;
  // The explorer visits a face once per occurrence, so a face shared by two solids of a compound
  // counts twice.
  for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
    if (counted(_face_surface_type(face.Current()))) ++count;
  }
  return count;
}

}  // namespace

std::string _face_surface_type(const TopoDS_Shape& face) {
  Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(face));
  // A loop, so that a trimming of a trimming also ends at the surface beneath.
  while (!surface.IsNull() && surface->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface))) {
    surface = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)->BasisSurface();
  }
  return surface.IsNull() ? std::string() : std::string(surface->DynamicType()->Name());
}

BSplineFaceCount _count_b_spline_faces(const TopoDS_Shape& shape) {
  BSplineFaceCount count;
  count.faces = count_faces(shape, [](const std::string&) { return true; });
  // Both counts walk the same faces, so this one cannot exceed the total.
  count.b_spline_faces = count_faces(
      shape, [](const std::string& type) { return type == "Geom_BSplineSurface" || type == "Geom_BezierSurface"; });
  return count;
}

std::int64_t _count_exact_offset_faces(const TopoDS_Shape& shape) {
  return count_faces(shape, [](const std::string& type) { return type == "Geom_OffsetSurface"; });
}

std::int64_t _count_planar_faces(const TopoDS_Shape& shape) {
  return count_faces(shape, [](const std::string& type) { return type == "Geom_Plane"; });
}

}  // namespace vgr_app
