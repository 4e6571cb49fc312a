/*
 * Turns OpenCASCADE topology into plain arrays for drawing. The mesh path copies each shape,
 * triangulates the copy, gathers the nodes and triangles of all faces into two common lists and
 * only then builds, merges and orients one mesh. The edge path samples the edge curves directly
 * and needs no triangulation. The two paths share no state, so they can be called in either order,
 * and the overloads for solids convert their list and forward it.
 */
#include "vgr_app/cad/nurbs/shape_display.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <stdexcept>

#include "vgr_app/cad/nurbs/occt_failure.hpp"

namespace vgr_app {
namespace {

// In radians, about 20 degrees. It refines small, tightly curved regions that the linear
// deflection alone would leave coarse.
constexpr double ANGULAR_DEFLECTION = 0.35;
// Every face brings its own nodes, so points on a shared edge occur once per face; rounding to
// this many decimals is what joins them.
constexpr int MERGE_DECIMALS = 7;
// Keeps the sampler's deflection positive when the caller passes zero.
constexpr double MIN_SAMPLING_DEFLECTION = 1e-7;
constexpr double DEGENERATE_EDGE_LENGTH = 1e-10;

// Copying a solid into its base type loses nothing, because TopoDS_Solid adds no data members; the
// copies still refer to the same underlying topology.
std::vector<TopoDS_Shape> as_shapes(const std::vector<TopoDS_Solid>& solids) {
  return std::vector<TopoDS_Shape>(solids.begin(), solids.end());
}

}  // namespace

vgr_v2::TriangleMesh _tessellate_solids(const std::vector<TopoDS_Shape>& shapes, double linear_deflection) {
  std::vector<std::array<double, 3>> nodes;
  std::vector<std::array<std::int64_t, 3>> triangles;
  _with_occt_failure_as("OpenCascade could not tessellate the NURBS solid.", [&] {
    for (const TopoDS_Shape& shape : shapes) {
      if (shape.IsNull()) continue;
      // Topology copied, geometry shared: the triangulation lands on the copy.
      const TopoDS_Shape copy = BRepBuilderAPI_Copy(shape, Standard_False, Standard_False).Shape();
      // The first False makes the deflection an absolute length instead of a fraction of the edge
      // size; the final True lets the faces be meshed in parallel.
      BRepMesh_IncrementalMesh mesher(copy, linear_deflection, Standard_False, ANGULAR_DEFLECTION, Standard_True);
      mesher.Perform();
      for (TopExp_Explorer explorer(copy, TopAbs_FACE); explorer.More(); explorer.Next()) {
        const TopoDS_Face& face = TopoDS::Face(explorer.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(face, location);
        // A face without a triangulation is passed over; the call fails only if no triangle at all
        // was collected.
        if (triangulation.IsNull()) continue;
        // Triangulation indexes start at 1 in each face. With 10 nodes already collected, local
        // node 1 becomes 10 + 1 - 1 = 10, its row in the common list.
        const auto offset = static_cast<std::int64_t>(nodes.size());
        const gp_Trsf& transformation = location.Transformation();
        for (Standard_Integer i = 1; i <= triangulation->NbNodes(); ++i) {
          // Nodes are stored in the face's local frame, so the location has to be applied to place
          // them in the shape.
          const gp_Pnt p = triangulation->Node(i).Transformed(transformation);
          nodes.push_back({p.X(), p.Y(), p.Z()});
        }
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (Standard_Integer i = 1; i <= triangulation->NbTriangles(); ++i) {
          Standard_Integer a = 0, b = 0, c = 0;
          triangulation->Triangle(i).Get(a, b, c);
          // Triangles follow the surface's own normal; a reversed face points the other way, so
          // two corners trade places.
          if (reversed) std::swap(b, c);
          triangles.push_back({offset + a - 1, offset + b - 1, offset + c - 1});
        }
      }
    }
  });
  if (triangles.empty()) throw std::runtime_error("OpenCascade did not tessellate the NURBS solid.");

  vgr_v2::Points vertices(static_cast<Eigen::Index>(nodes.size()), 3);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    vertices.row(static_cast<Eigen::Index>(i)) << nodes[i][0], nodes[i][1], nodes[i][2];
  }
  vgr_v2::Indices faces(static_cast<Eigen::Index>(triangles.size()), 3);
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    faces.row(static_cast<Eigen::Index>(i)) << triangles[i][0], triangles[i][1], triangles[i][2];
  }
  // Unreferenced vertices are removed second, so that any vertex the merging leaves without a face
  // goes too.
  vgr_v2::TriangleMesh mesh =
      vgr_v2::remove_unreferenced_vertices(vgr_v2::merge_vertices(vgr_v2::TriangleMesh(vertices, faces), MERGE_DECIMALS));
  // Swapping two index columns flips every triangle at once, so faces keep their winding relative
  // to one another.
  if (vgr_v2::signed_volume(mesh) < 0.0) mesh.faces.col(1).swap(mesh.faces.col(2));
  return mesh;
}

vgr_v2::TriangleMesh _tessellate_solids(const std::vector<TopoDS_Solid>& solids, double linear_deflection) {
  return _tessellate_solids(as_shapes(solids), linear_deflection);
}

std::vector<Polyline> _sample_patch_boundaries(const std::vector<TopoDS_Shape>& shapes, double linear_deflection) {
  const double deflection = std::max(linear_deflection, MIN_SAMPLING_DEFLECTION);
  std::vector<Polyline> polylines;
  for (const TopoDS_Shape& shape : shapes) {
    if (shape.IsNull()) continue;
    TopTools_IndexedMapOfShape edges;
    // The map keeps an edge shared by two faces once, whatever its orientation, where an explorer
    // would visit it once per face. Its indexes start at 1.
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    for (Standard_Integer e = 1; e <= edges.Extent(); ++e) {
      const TopoDS_Edge& edge = TopoDS::Edge(edges(e));
      // An edge without a 3D curve (a degenerated pole edge) cannot be
      // sampled; OpenCASCADE says so by throwing.
      try {
        if (BRep_Tool::Degenerated(edge)) continue;
        const BRepAdaptor_Curve curve(edge);
        const GCPnts_QuasiUniformDeflection sampler(curve, deflection);
        if (!sampler.IsDone() || sampler.NbPoints() < 2) continue;
        Polyline polyline(sampler.NbPoints(), 3);
        for (Standard_Integer i = 1; i <= sampler.NbPoints(); ++i) {
          const gp_Pnt p = curve.Value(sampler.Parameter(i));
          polyline.row(i - 1) << p.X(), p.Y(), p.Z();
        }
        // Only two-point polylines are tested: a closed edge also ends where it starts, but its
        // intermediate points make it worth drawing.
        if (polyline.rows() == 2 && (polyline.row(1) - polyline.row(0)).norm() < DEGENERATE_EDGE_LENGTH) continue;
        polylines.push_back(std::move(polyline));
      } catch (const Standard_Failure&) {
        continue;
      }
    }
  }
  return polylines;
}

std::vector<Polyline> _sample_patch_boundaries(const std::vector<TopoDS_Solid>& solids, double linear_deflection) {
  return _sample_patch_boundaries(as_shapes(solids), linear_deflection);
}

}  // namespace vgr_app
