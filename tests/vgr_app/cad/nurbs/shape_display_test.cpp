// Face counting, tessellation and boundary sampling of CAD shapes.
#include "vgr_app/cad/nurbs/shape_display.hpp"

#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <TopoDS_Edge.hxx>

#include <thread>

#include "tests/vgr_app/cad/nurbs/occt_shapes.hpp"
#include "vgr_app/cad/nurbs/face_types.hpp"

namespace vgr_app {
namespace {

using testing::b_spline_box;
using testing::offset_box;
using testing::planar_box;

TEST(FaceTypes, CountFacesBySurfaceTypeThroughTrimming) {
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    std::int64_t faces, b_spline, offset, planar;
  };
  // A face on a trimmed B-Spline patch counts as B-Spline.
  const Handle(Geom_BSplineSurface) patch =
      GeomConvert::SurfaceToBSplineSurface(new Geom_RectangularTrimmedSurface(
          new Geom_Plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0.0, 2.0, 0.0, 2.0));
  const TopoDS_Face trimmed =
      BRepBuilderAPI_MakeFace(new Geom_RectangularTrimmedSurface(patch, 0.0, 1.0, 0.0, 1.0), 1e-7).Face();
  const std::vector<Case> cases{
      {"planar box", planar_box(0), 6, 0, 0, 6},
      {"B-Spline box", b_spline_box(0), 6, 6, 0, 0},
      {"offset box", offset_box(0), 6, 0, 6, 0},
      {"trimmed B-Spline face", trimmed, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const BSplineFaceCount count = _count_b_spline_faces(c.shape);
    EXPECT_EQ(count.faces, c.faces) << c.name;
    EXPECT_EQ(count.b_spline_faces, c.b_spline) << c.name;
    EXPECT_EQ(_count_exact_offset_faces(c.shape), c.offset) << c.name;
    EXPECT_EQ(_count_planar_faces(c.shape), c.planar) << c.name;
  }
}

TEST(TessellateSolids, OneOutwardClosedMeshWithFacesJoinedAlongTheirEdges) {
  // Half of a box's faces are reversed in the solid: their triangles must be
  // turned, or the winding would not be consistent.
  const std::vector<TopoDS_Solid> solids{b_spline_box(0), b_spline_box(5)};
  const vgr_v2::TriangleMesh mesh = _tessellate_solids(solids, 0.01);
  EXPECT_TRUE(vgr_v2::is_watertight(mesh.faces));
  EXPECT_TRUE(vgr_v2::has_consistent_winding(mesh.faces));
  EXPECT_NEAR(vgr_v2::signed_volume(mesh), 2 * 6.0, 1e-9);
  std::int64_t components = 0;
  vgr_v2::edge_connected_components(mesh.faces, mesh.vertex_count(), &components);
  EXPECT_EQ(components, 2);
  EXPECT_EQ(vgr_v2::merge_vertices(mesh, 7).vertices.rows(), mesh.vertex_count()) << "no duplicates left";

  // The model's shapes are not meshed in place.
  for (TopExp_Explorer face(solids[0], TopAbs_FACE); face.More(); face.Next()) {
    TopLoc_Location location;
    EXPECT_TRUE(BRep_Tool::Triangulation(TopoDS::Face(face.Current()), location).IsNull());
  }

  try {
    _tessellate_solids(std::vector<TopoDS_Shape>{}, 0.01);
    FAIL() << "nothing to tessellate";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "OpenCascade did not tessellate the NURBS solid.");
  }
}

TEST(TessellateSolids, OneSharedModelFromSeveralThreadsGivesOneMesh) {
  const std::vector<TopoDS_Shape> shared{BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeSphere(2).Solid()).Shape()};
  const vgr_v2::TriangleMesh reference = _tessellate_solids(shared, 0.002);
  std::vector<vgr_v2::TriangleMesh> meshes(4);
  std::vector<std::thread> threads;
  for (auto& mesh : meshes) threads.emplace_back([&] { mesh = _tessellate_solids(shared, 0.002); });
  for (auto& thread : threads) thread.join();
  for (const auto& mesh : meshes) {
    EXPECT_EQ(mesh.vertices, reference.vertices);
    EXPECT_EQ(mesh.faces, reference.faces);
  }
  // A coarser request after a fine one is not served by the fine triangulation.
  EXPECT_LT(_tessellate_solids(shared, 0.2).face_count(), reference.face_count());
}

TEST(SamplePatchBoundaries, OnePolylinePerDistinctEdgeWithoutDegenerateOnes) {
  const std::vector<Polyline> box = _sample_patch_boundaries(std::vector<TopoDS_Solid>{planar_box(0)}, 0.01);
  ASSERT_EQ(box.size(), 12u) << "a box's shared edges once each";
  for (const Polyline& polyline : box) EXPECT_EQ(polyline.rows(), 2) << "straight edges need no inner points";

  // A sphere's pole edges are degenerated; its seam is one curved polyline.
  const std::vector<Polyline> sphere =
      _sample_patch_boundaries(std::vector<TopoDS_Shape>{BRepPrimAPI_MakeSphere(2).Solid()}, 0.01);
  ASSERT_EQ(sphere.size(), 1u);
  EXPECT_GT(sphere[0].rows(), 10);

  // An edge shorter than 1e-10 samples to two coincident points.
  BRep_Builder builder;
  TopoDS_Edge tiny;
  builder.MakeEdge(tiny, new Geom_Line(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), 1e-7);
  builder.Range(tiny, 0.0, 1e-11);
  EXPECT_TRUE(_sample_patch_boundaries(std::vector<TopoDS_Shape>{tiny}, 0.01).empty());
}

}  // namespace
}  // namespace vgr_app
