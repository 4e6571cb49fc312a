#pragma once
// Small NURBS Surfaces built directly as OpenCASCADE shells of B-Spline
// faces, for the offset solid and the inversion: a sheet z = f(x, y) over a
// square, cut into n x n patches that are sewn into one open shell.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <functional>
#include <memory>

#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cad/nurbs/shape_display.hpp"

namespace vgr_app::testing {

using Height = std::function<double(double, double)>;

// The sheet over [low, high]^2 in n x n B-Spline patches, each interpolated
// through 6 x 6 points of the height function.
inline NurbsSurfaceCadModelPtr sheet_surface(const Height& height, double low, double high, int n) {
  BRepBuilderAPI_Sewing sewing(1e-6);
  const double step = (high - low) / n;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      TColgp_Array2OfPnt points(1, 6, 1, 6);
      for (int u = 1; u <= 6; ++u) {
        for (int v = 1; v <= 6; ++v) {
          const double x = low + step * (i + (u - 1) / 5.0);
          const double y = low + step * (j + (v - 1) / 5.0);
          points(u, v) = gp_Pnt(x, y, height(x, y));
        }
      }
      const Handle(Geom_BSplineSurface) surface = GeomAPI_PointsToBSplineSurface(points, 3, 3, GeomAbs_C2, 1e-9);
      sewing.Add(BRepBuilderAPI_MakeFace(surface, 1e-7).Face());
    }
  }
  sewing.Perform();
  auto model = std::make_shared<NurbsSurfaceCadModel>();
  model->shapes = {sewing.SewedShape()};
  model->patch_count = n * n;
  model->b_spline_face_count = n * n;
  model->construction_mesh_faces = 2 * n * n;
  model->preview = _tessellate_solids(model->shapes, 0.002 * (high - low));
  model->info = vgr_v2::Record::object();
  return model;
}

}  // namespace vgr_app::testing
