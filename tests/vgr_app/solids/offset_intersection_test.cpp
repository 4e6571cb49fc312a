// The exact early-exit layer test decides as VTK's intersection filter,
// which computes every intersection line, does on real layers.
#include "vgr_app/solids/offset_intersection_cgal.hpp"

#include <gtest/gtest.h>
#include <vtkIntersectionPolyDataFilter.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "tests/vgr_app/solids/solid_fixtures.hpp"
#include "vgr_app/solids/mesh_solidification.hpp"
#include "vgr_app/view/vtk_polydata.hpp"

namespace vgr_app {
namespace {

using vgr_app::CELL_LOWER;
using vgr_app::CELL_UPPER;
using vgr_v2::Points;
using vgr_v2::TriangleMesh;

// Builds two layers from one mid-surface and checks that the app's own test and VTK's filter both
// give the expected answer on whether they cross. offset_layers shifts the vertices half the
// thickness to either side, and both layers reuse the mid-surface's faces. The answer concerns
// crossing triangles only, so layers that have moved completely past each other count as not
// intersecting.
struct Layers {
  Points outer, inner;
};

Layers offset_layers(const TriangleMesh& mid, const vgr_v2::CellMatrix& cell, double thickness) {
  const Points normals = _periodic_vertex_normals(mid, cell);
  const Points offsets = _boundary_tangent_offsets(mid.vertices, normals, thickness / 2, cell, CELL_LOWER, CELL_UPPER);
  return {mid.vertices + offsets, mid.vertices - offsets};
}

bool vtk_layers_intersect(const TriangleMesh& mid, const Layers& layers) {
  auto filter = vtkSmartPointer<vtkIntersectionPolyDataFilter>::New();
  filter->SetInputData(0, _surface_polydata(TriangleMesh(layers.outer, mid.faces)));
  filter->SetInputData(1, _surface_polydata(TriangleMesh(layers.inner, mid.faces)));
  filter->SplitFirstOutputOff();
  filter->SplitSecondOutputOff();
  // The warning switch is global to VTK, so its old value is kept and put back after the update;
  // otherwise later tests in the same process would run silenced.
  const int warnings = vtkObject::GetGlobalWarningDisplay();
  vtkObject::GlobalWarningDisplayOff();
  filter->Update();
  vtkObject::SetGlobalWarningDisplay(warnings);
  // Output 0 holds the intersection lines, so no cells means no crossing.
  return filter->GetOutput(0)->GetNumberOfCells() > 0;
}

TEST(OffsetIntersection, ExactTestAgreesWithVtkOnRealLayers) {
  struct Case {
    const char* name;
    TriangleMesh mid;
    vgr_v2::CellMatrix cell;
    double thickness;
    bool crossing;
  };
  const auto gyroid = testing::smoothed_sample("oblique_gyroid.lqx");
  const auto p = testing::smoothed_sample("schwarz_p.lqx");
  // The gap between the sheets is 0.2 + 0.1 x, from 0.15 at x = -0.5 to 0.25 at x = 0.5. Facing
  // layers meet where the thickness equals the gap: 0.12 nowhere, 0.18 near x = -0.2, 0.24 near x
  // = 0.4, and 0.3 exceeds the gap everywhere.
  const TriangleMesh sheets = testing::flat_sheets(12, {-0.1, {0.1, 0.1}});
  const vgr_v2::CellMatrix unit = vgr_v2::CellMatrix::Identity();
  const std::vector<Case> cases{
      {"oblique gyroid", gyroid.mid_surface, gyroid.cell, 0.4, false},
      {"schwarz p", p.mid_surface, p.cell, 1.5, false},
      {"sheets apart", sheets, unit, 0.12, false},
      {"sheets crossing", sheets, unit, 0.18, true},
      {"sheets crossing far", sheets, unit, 0.24, true},
      {"sheets passed through", sheets, unit, 0.3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Layers layers = offset_layers(c.mid, c.cell, c.thickness);
    EXPECT_EQ(_layers_intersect(layers.outer, layers.inner, c.mid.faces), c.crossing);
    EXPECT_EQ(vtk_layers_intersect(c.mid, layers), c.crossing);
  }
}

}  // namespace
}  // namespace vgr_app
