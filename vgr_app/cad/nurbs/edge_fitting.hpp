#pragma once
// One OpenCASCADE edge per boundary chain: the chain's points thinned to the
// practically non-collinear ones (at most 16) and interpolated by a B-Spline
// curve between two given CAD vertices, so that the patches on both sides of
// a chain can share the very same edge.
#include <Geom_BSplineCurve.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>

#include "vgr_v2/types.hpp"

namespace vgr_app {

// Most points a boundary curve interpolates.
inline constexpr int MAX_EDGE_INTERPOLATION_POINTS = 16;

struct FittedEdge {
  TopoDS_Edge edge;
  Handle(Geom_BSplineCurve) curve;  // null for a straight edge
};

// The fit tolerance of a midsurface: one millionth of its bounding-box
// diagonal (at least 1e-9), and at least 1e-7.
double _fit_tolerance(const vgr_v2::Points& vertices);

// Ramer-Douglas-Peucker: the first and last point and every point needed to
// keep the polyline within `tolerance` of the original.
vgr_v2::Points _rdp_points(const vgr_v2::Points& points, double tolerance);

// The points a boundary curve interpolates: the chain without its repeated
// end when closed (first and last point within the tolerance), simplified
// at the tolerance, and, beyond 16 points, 16 of them spread evenly by index.
struct EdgeInterpolationPoints {
  vgr_v2::Points points;
  bool closed = false;
};
EdgeInterpolationPoints _edge_interpolation_points(const vgr_v2::Points& points, double tolerance);

// The fitted edge from `first_vertex` to `last_vertex` through the chain's
// points (n x 3 Cartesian, n >= 2): straight when two points remain, else an
// interpolating B-Spline, periodic for a closed chain (first and last point
// within the tolerance). Of the chord-length and the centripetal spacing of
// the curve parameters, the one whose curve keeps closer to the chain is
// used (the chord-length one on a tie). Throws std::runtime_error "Could not interpolate a
// shared CAD patch boundary." when no curve or edge can be made.
FittedEdge _interpolated_edge(const vgr_v2::Points& points, double tolerance, const TopoDS_Vertex& first_vertex,
                              const TopoDS_Vertex& last_vertex);

// The largest distance of the points from the fitted edge's curve (from the
// straight segment between its vertices when it has none): how far the edge
// strays from the chain it was fitted through.
double _fitted_edge_deviation(const FittedEdge& fitted, const vgr_v2::Points& points);

// The largest distance of the curve from the chain's polyline (n x 3), the
// curve sampled in every knot span: how far the curve swings out of the chain
// between the points it interpolates.
double _curve_chain_deviation(const Handle(Geom_BSplineCurve)& curve, const vgr_v2::Points& points);

}  // namespace vgr_app
