#pragma once
// Volume and area properties of CAD shapes, integrated adaptively.
//
// BRepGProp's default integration uses a fixed number of Gauss points per
// face; on the large trimmed offset faces of a NURBS wall it misses the
// volume by up to 15 % (schwarz_d at 0.5 mm: 161.2 mm3 against 190.8 mm3,
// which the Boolean cut of the inversion removes and the mesh solid has),
// enough to fail the inversion's volume balance. The adaptive integration
// refines each face until the relative error estimate is below the bound;
// at 1e-4 it lands within 0.2 % of its converged value there (190.8 against
// 190.5 mm3) in 1.3 times the time of the fixed order, against 3 times at
// 1e-5.
#include <GProp_GProps.hxx>
#include <TopoDS_Shape.hxx>

namespace vgr_app {

// Relative accuracy of the adaptive integration.
inline constexpr double SHAPE_MEASURE_ACCURACY = 1e-4;

GProp_GProps _volume_properties(const TopoDS_Shape& shape);
GProp_GProps _surface_properties(const TopoDS_Shape& shape);

}  // namespace vgr_app
