#include "vgr_app/cad/nurbs/edge_fitting.hpp"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp.hxx>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vgr_app/cad/nurbs/occt_failure.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {

using vgr_v2::Points;

namespace {

constexpr double DEGENERATE_SEGMENT_SQUARED = 1e-24;
constexpr const char* INTERPOLATION_FAILED = "Could not interpolate a shared CAD patch boundary.";
// Curve points per knot span measured against the chain.
constexpr int CHAIN_DEVIATION_SAMPLES_PER_SPAN = 8;

double segment_distance(const Eigen::RowVector3d& p, const Eigen::RowVector3d& a, const Eigen::RowVector3d& b) {
  const Eigen::RowVector3d ab = b - a;
  const double length_squared = ab.squaredNorm();
  if (length_squared <= DEGENERATE_SEGMENT_SQUARED) return (p - a).norm();
  const double t = std::clamp((p - a).dot(ab) / length_squared, 0.0, 1.0);
  return (p - (a + t * ab)).norm();
}

Points rows_of(const Points& points, const std::vector<Eigen::Index>& indexes) {
  Points out(static_cast<Eigen::Index>(indexes.size()), 3);
  for (std::size_t i = 0; i < indexes.size(); ++i) out.row(static_cast<Eigen::Index>(i)) = points.row(indexes[i]);
  return out;
}

// Interpolation parameters spaced by the square root of the distance between
// successive points (centripetal); a closed chain has one parameter more,
// for its junction point.
Handle(TColStd_HArray1OfReal) centripetal_parameters(const Points& points, bool closed) {
  const Eigen::Index n = points.rows();
  const Eigen::Index count = closed ? n + 1 : n;
  Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, static_cast<Standard_Integer>(count));
  double u = 0.0;
  parameters->SetValue(1, u);
  for (Eigen::Index i = 1; i < count; ++i) {
    u += std::sqrt((points.row(i % n) - points.row(i - 1)).norm());
    parameters->SetValue(static_cast<Standard_Integer>(i + 1), u);
  }
  return parameters;
}

Handle(Geom_BSplineCurve) interpolate(const Handle(TColgp_HArray1OfPnt)& poles,
                                      const Handle(TColStd_HArray1OfReal)& parameters, bool closed, double tolerance) {
  const Standard_Boolean periodic = closed ? Standard_True : Standard_False;
  GeomAPI_Interpolate interpolation = parameters.IsNull()
                                          ? GeomAPI_Interpolate(poles, periodic, 0.1 * tolerance)
                                          : GeomAPI_Interpolate(poles, parameters, periodic, 0.1 * tolerance);
  interpolation.Perform();
  if (!interpolation.IsDone()) throw std::runtime_error(INTERPOLATION_FAILED);
  return interpolation.Curve();
}

double polyline_distance(const Eigen::RowVector3d& p, const Points& polyline) {
  double nearest = polyline.rows() > 0 ? (p - polyline.row(0)).norm() : 0.0;
  for (Eigen::Index i = 1; i < polyline.rows(); ++i) {
    nearest = std::min(nearest, segment_distance(p, polyline.row(i - 1), polyline.row(i)));
  }
  return nearest;
}

}  // namespace

double _fit_tolerance(const Points& vertices) {
  double extent = 0.0;
  if (vertices.rows() > 0) extent = (vertices.colwise().maxCoeff() - vertices.colwise().minCoeff()).norm();
  return std::max(std::max(extent, 1e-9) * 1e-6, 1e-7);
}

Points _rdp_points(const Points& points, double tolerance) {
  const Eigen::Index n = points.rows();
  if (n <= 2) return points;
  // The recursion as a stack of index ranges: a long chain cannot overflow
  // the call stack. Only interior points can split a range.
  std::vector<bool> keep(static_cast<std::size_t>(n), false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<Eigen::Index, Eigen::Index>> ranges{{0, n - 1}};
  while (!ranges.empty()) {
    const auto [first, last] = ranges.back();
    ranges.pop_back();
    double largest = -1.0;
    Eigen::Index split = -1;
    for (Eigen::Index i = first + 1; i < last; ++i) {
      const double d = segment_distance(points.row(i), points.row(first), points.row(last));
      if (d > largest) {
        largest = d;
        split = i;
      }
    }
    if (split < 0 || largest <= tolerance) continue;
    keep[static_cast<std::size_t>(split)] = true;
    ranges.push_back({split, last});
    ranges.push_back({first, split});
  }
  std::vector<Eigen::Index> kept;
  for (Eigen::Index i = 0; i < n; ++i) {
    if (keep[static_cast<std::size_t>(i)]) kept.push_back(i);
  }
  return rows_of(points, kept);
}

EdgeInterpolationPoints _edge_interpolation_points(const Points& points, double tolerance) {
  Points chain = points;
  const bool closed = chain.rows() > 2 && (chain.row(0) - chain.row(chain.rows() - 1)).norm() <= tolerance;
  if (closed) chain.conservativeResize(chain.rows() - 1, Eigen::NoChange);
  Points simplified = _rdp_points(chain, tolerance);
  const Eigen::Index n = simplified.rows();
  if (n > MAX_EDGE_INTERPOLATION_POINTS) {
    std::vector<Eigen::Index> indexes;
    for (int k = 0; k < MAX_EDGE_INTERPOLATION_POINTS; ++k) {
      const auto index = static_cast<Eigen::Index>(vgr_v2::round_half_even(
          static_cast<double>(k) * static_cast<double>(n - 1) / (MAX_EDGE_INTERPOLATION_POINTS - 1)));
      if (indexes.empty() || indexes.back() != index) indexes.push_back(index);
    }
    simplified = rows_of(simplified, indexes);
  }
  return {simplified, closed};
}

FittedEdge _interpolated_edge(const Points& points, double tolerance, const TopoDS_Vertex& first_vertex,
                              const TopoDS_Vertex& last_vertex) {
  if (points.rows() < 2) throw std::invalid_argument("A CAD patch boundary needs at least two points.");
  const auto [simplified, closed] = _edge_interpolation_points(points, tolerance);
  // Points closer than the interpolation tolerance, or vertices off the
  // curve, make OpenCASCADE throw.
  return _with_occt_failure_as(INTERPOLATION_FAILED, [&]() -> FittedEdge {
    if (simplified.rows() == 2) {
      BRepBuilderAPI_MakeEdge straight(first_vertex, last_vertex);
      if (!straight.IsDone()) throw std::runtime_error(INTERPOLATION_FAILED);
      return {straight.Edge(), Handle(Geom_BSplineCurve)()};
    }
    Handle(TColgp_HArray1OfPnt) poles = new TColgp_HArray1OfPnt(1, static_cast<Standard_Integer>(simplified.rows()));
    for (Eigen::Index i = 0; i < simplified.rows(); ++i) {
      poles->SetValue(static_cast<Standard_Integer>(i + 1), gp_Pnt(simplified(i, 0), simplified(i, 1), simplified(i, 2)));
    }
    // OpenCASCADE spaces the parameters by chord length, which suits evenly
    // spread points. A chain of a clipped midsurface may instead crowd a few
    // points where the window passes close to a mesh vertex, between long
    // segments; the chord-length cubic then swings far out of the chain (by
    // 1.5 % of the cell on the gyroid's window borders) and the patch faces
    // follow it. The centripetal spacing does not; the curve that keeps
    // closer to the chain is taken.
    const Handle(Geom_BSplineCurve) chord = interpolate(poles, nullptr, closed, tolerance);
    const Handle(Geom_BSplineCurve) centripetal =
        interpolate(poles, centripetal_parameters(simplified, closed), closed, tolerance);
    const Handle(Geom_BSplineCurve) curve =
        _curve_chain_deviation(centripetal, points) < _curve_chain_deviation(chord, points) ? centripetal : chord;
    BRepBuilderAPI_MakeEdge edge(curve, first_vertex, last_vertex);
    if (!edge.IsDone()) throw std::runtime_error(INTERPOLATION_FAILED);
    return {edge.Edge(), curve};
  });
}

double _fitted_edge_deviation(const FittedEdge& fitted, const Points& points) {
  TopoDS_Vertex first, last;
  TopExp::Vertices(fitted.edge, first, last);
  const gp_Pnt a = BRep_Tool::Pnt(first), b = BRep_Tool::Pnt(last);
  const Eigen::RowVector3d start(a.X(), a.Y(), a.Z()), end(b.X(), b.Y(), b.Z());
  double largest = 0.0;
  for (Eigen::Index i = 0; i < points.rows(); ++i) {
    const Eigen::RowVector3d p = points.row(i);
    double distance = std::min((p - start).norm(), (p - end).norm());
    if (fitted.curve.IsNull()) {
      distance = segment_distance(p, start, end);
    } else {
      // The perpendicular feet; the ends cover a point nearest to an end.
      const GeomAPI_ProjectPointOnCurve projection(gp_Pnt(p[0], p[1], p[2]), fitted.curve);
      if (projection.NbPoints() > 0) distance = std::min(distance, projection.LowerDistance());
    }
    largest = std::max(largest, distance);
  }
  return largest;
}

double _curve_chain_deviation(const Handle(Geom_BSplineCurve)& curve, const Points& points) {
  double largest = 0.0;
  const Standard_Integer knots = curve->NbKnots();
  for (Standard_Integer k = 1; k < knots; ++k) {
    const double a = curve->Knot(k), b = curve->Knot(k + 1);
    for (int s = 0; s < CHAIN_DEVIATION_SAMPLES_PER_SPAN; ++s) {
      const gp_Pnt p = curve->Value(a + (b - a) * (s + 0.5) / CHAIN_DEVIATION_SAMPLES_PER_SPAN);
      largest = std::max(largest, polyline_distance(Eigen::RowVector3d(p.X(), p.Y(), p.Z()), points));
    }
  }
  return largest;
}

}  // namespace vgr_app
