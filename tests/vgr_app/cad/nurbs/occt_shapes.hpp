#pragma once
// Small OpenCASCADE shapes for the CAD model tests: boxes with planar,
// B-Spline or offset faces and open shells.
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <memory>
#include <vector>

#include "vgr_app/cad/nurbs/cad_models.hpp"

namespace vgr_app::testing {

// An axis-aligned box with planar faces.
inline TopoDS_Solid planar_box(double x, double dx = 1, double dy = 2, double dz = 3) {
  return BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), dx, dy, dz).Solid();
}

// The same box with every face converted to a B-Spline surface.
inline TopoDS_Solid b_spline_box(double x) {
  return TopoDS::Solid(BRepBuilderAPI_NurbsConvert(planar_box(x)).Shape());
}

// The B-Spline box grown by 0.5: every face on an offset surface.
inline TopoDS_Solid offset_box(double x) {
  BRepOffsetAPI_MakeOffsetShape offset;
  offset.PerformBySimple(b_spline_box(x), 0.5);
  TopExp_Explorer solid(offset.Shape(), TopAbs_SOLID);
  return TopoDS::Solid(solid.Current());
}

// An open shell: the first five faces of a box.
inline TopoDS_Shell open_shell(const TopoDS_Shape& box) {
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  int count = 0;
  for (TopExp_Explorer face(box, TopAbs_FACE); face.More() && count < 5; face.Next(), ++count) {
    builder.Add(shell, face.Current());
  }
  return shell;
}

inline NurbsCadModel solid_model(std::vector<TopoDS_Solid> solids) {
  NurbsCadModel model;
  model.solids = std::move(solids);
  return model;
}

inline NurbsSurfaceCadModel surface_model(std::vector<TopoDS_Shape> shapes) {
  NurbsSurfaceCadModel model;
  model.shapes = std::move(shapes);
  return model;
}

}  // namespace vgr_app::testing
