/*
 * Integrates one shape adaptively into a fresh GProp_GProps at the shared relative accuracy, so
 * Mass() of the result is its volume or area.
 */
#include "vgr_app/cad/nurbs/shape_measures.hpp"

#include <BRepGProp.hxx>

namespace vgr_app {

GProp_GProps _volume_properties(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties, SHAPE_MEASURE_ACCURACY);
  return properties;
}

GProp_GProps _surface_properties(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::SurfaceProperties(shape, properties, SHAPE_MEASURE_ACCURACY);
  return properties;
}

}  // namespace vgr_app
