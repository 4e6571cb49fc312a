// The narrow-band distance field against VTK's implicit modeller, and its
// independence of the thread count.
#include "vgr_app/solids/distance_field.hpp"

#include <gtest/gtest.h>

#include <vtkFlyingEdges3D.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkImplicitModeller.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "vgr_app/solids/faceted_solid.hpp"
#include "vgr_app/view/vtk_polydata.hpp"
#include "vgr_v2/centered_source.hpp"
#include "vgr_v2/parser.hpp"
#include "vgr_v2/tps.hpp"

namespace {

using vgr_app::DistanceGrid;
using vgr_v2::TriangleMesh;

// Takes the first surface of the sample, so the sample has to contain at least one.
TriangleMesh sample_surface(const std::string& name) {
  const vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/" + name);
  return vgr_v2::centered_source_mesh(parser.surfaces.front());
}

// The values follow VTK's point order, with x running fastest, then y, then z.
struct Field {
  DistanceGrid grid;
  std::vector<float> values;
};

// VTK's per-cell modeller on the faceted solid's grid, with the maximum
// distance given as a fraction of the longest side of the model bounds.
Field vtk_field(const TriangleMesh& mesh, const vgr_app::FacetedGrid& sizing, double maximum, double cap) {
  auto modeller = vtkSmartPointer<vtkImplicitModeller>::New();
  modeller->SetInputData(vgr_app::_surface_polydata(mesh));
  modeller->SetSampleDimensions(static_cast<int>(sizing.dimensions[0]), static_cast<int>(sizing.dimensions[1]),
                                static_cast<int>(sizing.dimensions[2]));
  modeller->SetModelBounds(sizing.lower[0], sizing.upper[0], sizing.lower[1], sizing.upper[1], sizing.lower[2],
                           sizing.upper[2]);
  // Without this VTK would enlarge the bounds by its adjust distance, and the samples would no
  // longer lie on the grid asked for.
  modeller->AdjustBoundsOff();
  double longest = 0.0;
  for (int axis = 0; axis < 3; ++axis) longest = std::max(longest, sizing.upper[axis] - sizing.lower[axis]);
  // VTK expects a fraction here: 0.7 mm on a longest side of 14 mm is passed as 0.05.
  modeller->SetMaximumDistance(maximum / longest);
  modeller->SetProcessModeToPerCell();
  // The cast to vtkFloatArray below gives null for any other scalar type.
  modeller->SetOutputScalarTypeToFloat();
  modeller->CappingOn();
  // The cap is also the starting value of each sample, so samples that no triangle reaches keep
  // it.
  modeller->SetCapValue(cap);
  modeller->Update();
  Field field;
  vtkImageData* image = modeller->GetOutput();
  int dimensions[3];
  image->GetDimensions(dimensions);
  image->GetOrigin(field.grid.origin.data());
  image->GetSpacing(field.grid.spacing.data());
  for (int axis = 0; axis < 3; ++axis) field.grid.dimensions[axis] = dimensions[axis];
  auto* scalars = vtkFloatArray::SafeDownCast(image->GetPointData()->GetScalars());
  // Copied out because the modeller and its output are released when the function returns.
  field.values.assign(scalars->GetPointer(0), scalars->GetPointer(0) + scalars->GetNumberOfValues());
  return field;
}

// Volume inside the iso-surface at `level` of a field.
double iso_volume(const DistanceGrid& grid, const std::vector<float>& values, double level) {
  auto contour = vtkSmartPointer<vtkFlyingEdges3D>::New();
  contour->SetInputData(vgr_app::_field_image(grid, values));
  contour->SetValue(0, level);
  contour->Update();
  vtkPolyData* surface = contour->GetOutput();
  double volume = 0.0;
  vtkIdType size = 0;
  const vtkIdType* ids = nullptr;
  vtkCellArray* polys = surface->GetPolys();
  // The contour filter produces triangles, so reading three ids per cell is enough.
  for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
    double p[3][3];
    for (int c = 0; c < 3; ++c) surface->GetPoint(ids[c], p[c]);
    // Signed volume of the tetrahedron between the origin and the triangle, a determinant over 6:
    // (1,0,0), (0,1,0), (0,0,1) gives 1/6. Over a closed surface the parts outside cancel; the
    // final absolute value makes the orientation irrelevant.
    volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
               p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) / 6.0;
  }
  return std::abs(volume);
}

class DistanceFieldOnSamples : public ::testing::TestWithParam<std::pair<const char*, double>> {};

TEST_P(DistanceFieldOnSamples, AgreesWithVtkImplicitModeller) {
  const auto [name, thickness] = GetParam();
  const TriangleMesh surface = sample_surface(name);
  const auto sizing = vgr_app::_faceted_grid(surface, thickness);
  // With thickness 1.0 and spacing 0.2 these are 0.5, 0.7 and 0.9. The band reaches one step past
  // the wall surface, so the samples on both sides of level `half` hold real distances, and the
  // cap stays above the band.
  const double half = thickness / 2.0, maximum = half + sizing.spacing, cap = half + 2.0 * sizing.spacing;
  const Field reference = vtk_field(surface, sizing, maximum, cap);
  // The grid the faceted solid builds is VTK's grid.
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_DOUBLE_EQ(reference.grid.origin[axis], sizing.lower[axis]);
    EXPECT_DOUBLE_EQ(reference.grid.spacing[axis], sizing.axis_spacing(axis));
  }
  // Uses the grid VTK reported, so sample i is the same point in both fields.
  const std::vector<float> own = vgr_app::unsigned_distance_field(surface, reference.grid, maximum, cap);
  ASSERT_EQ(own.size(), reference.values.size());
  std::int64_t near = 0;
  // Both fields store floats, so the cap is rounded the same way before comparing: 0.9 as a float
  // is slightly below 0.9 as a double, and capped samples would otherwise count as near.
  const float float_cap = static_cast<float>(cap);
  for (std::size_t i = 0; i < own.size(); ++i) {
    // One field below the cap is enough, so a sample that just one of them reached is compared too
    // and fails.
    if (own[i] < float_cap || reference.values[i] < float_cap) {
      ++near;
      ASSERT_NEAR(own[i], reference.values[i], 1e-6) << "sample " << i;
    }
  }
  // Keeps the loop from passing with hardly any sample compared.
  EXPECT_GT(near, 1000);
  // The level `half` encloses the wall on both sides of the surface, so this compares the volumes
  // a solid would get from each field.
  const double own_volume = iso_volume(reference.grid, own, half);
  const double vtk_volume = iso_volume(reference.grid, reference.values, half);
  EXPECT_GT(vtk_volume, 0.0);
  EXPECT_NEAR(own_volume / vtk_volume, 1.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Samples, DistanceFieldOnSamples,
                         ::testing::Values(std::make_pair("gyroid.lqx", 1.0), std::make_pair("oblique_gyroid.lqx", 0.7),
                                           std::make_pair("schwarz_p.lqx", 1.3)));

TEST(DistanceField, DoesNotDependOnTheThreadCount) {
  const TriangleMesh surface = sample_surface("schwarz_d.lqx");
  const auto sizing = vgr_app::_faceted_grid(surface, 0.8);
  DistanceGrid grid;
  grid.dimensions = sizing.dimensions;
  for (int axis = 0; axis < 3; ++axis) {
    grid.origin[axis] = sizing.lower[axis];
    grid.spacing[axis] = sizing.axis_spacing(axis);
  }
  // Half the thickness is 0.4, so 0.56 and 0.72 lie one and two steps of 0.16 beyond it, the same
  // pattern as in the VTK comparison.
  const auto one = vgr_app::unsigned_distance_field(surface, grid, 0.56, 0.72, 1);
  for (int threads : {3, 8}) {
    const auto many = vgr_app::unsigned_distance_field(surface, grid, 0.56, 0.72, threads);
    // Compared byte for byte, without a tolerance: even a last-bit difference caused by how the
    // work is split would fail.
    ASSERT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(float)), 0) << threads << " threads";
  }
}

TEST(DistanceField, StopsWhenCancelled) {
  const TriangleMesh surface = sample_surface("gyroid.lqx");
  DistanceGrid grid;
  // 40 samples at 0.3 run from -6.0 to 5.7 on each axis.
  grid.dimensions = {40, 40, 40};
  grid.origin = {-6.0, -6.0, -6.0};
  grid.spacing = {0.3, 0.3, 0.3};
  int asked = 0;
  // The callback answers false twice and true from the third call on, so the computation has to
  // ask repeatedly while it works; a single check at the start would not throw.
  EXPECT_THROW(vgr_app::unsigned_distance_field(surface, grid, 0.5, 0.6, 4, [&] { return ++asked > 2; }),
               vgr_v2::Interrupted);
}

}  // namespace
