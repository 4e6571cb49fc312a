// Shape measures: volumes and areas of B-Spline solids, whose fixed-order
// integration misses them by up to a percent already on a cylinder.
#include "vgr_app/cad/nurbs/shape_measures.hpp"

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vgr_app {
namespace {

TEST(ShapeMeasures, BSplineSolidsMeasureTheirExactVolumeAndArea) {
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    double volume, area;
  };
  const double pi = std::acos(-1.0);
  const std::vector<Case> cases{
      {"cylinder r 1 h 2", BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeCylinder(1.0, 2.0).Shape()).Shape(), 2.0 * pi,
       6.0 * pi},
      {"sphere r 1", BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeSphere(1.0).Shape()).Shape(), 4.0 / 3.0 * pi,
       4.0 * pi},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(_volume_properties(c.shape).Mass(), c.volume, 1e-4 * c.volume) << c.name;
    EXPECT_NEAR(_surface_properties(c.shape).Mass(), c.area, 1e-4 * c.area) << c.name;
  }
}

}  // namespace
}  // namespace vgr_app
