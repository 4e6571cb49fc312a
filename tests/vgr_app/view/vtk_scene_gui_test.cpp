// Data sets, colour map, boundary actor and the legend layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <vtkActor.h>
#include <vtkActor2DCollection.h>
#include <vtkMapper.h>
#include <vtkProperty.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkTextProperty.h>

#include "vgr_app/view/curvature_legend.hpp"
#include "vgr_app/view/vtk_scene.hpp"

namespace {

// A unit square split along the diagonal from vertex 0 to vertex 2. Vertex 3 is lifted to z = 0.5,
// which gives the copy test a coordinate that is neither 0 nor 1. The comma initialiser fills the
// matrices row by row, one vertex or face per row.
vgr_v2::TriangleMesh two_triangles() {
  vgr_v2::Points v(4, 3);
  v << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5;
  vgr_v2::Indices f(2, 3);
  f << 0, 1, 2, 0, 2, 3;
  return {v, f};
}

// Keeps the ids in the order the cell stores them, so comparisons check winding and direction as
// well as membership.
std::vector<vtkIdType> cell_ids(vtkPolyData* data, vtkIdType cell) {
  auto ids = vtkSmartPointer<vtkIdList>::New();
  data->GetCellPoints(cell, ids);
  std::vector<vtkIdType> result;
  for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) result.push_back(ids->GetId(i));
  return result;
}

}  // namespace

TEST(SurfacePolydata, ConvertsVerticesFacesAndScalarsByCopy) {
  vgr_v2::TriangleMesh mesh = two_triangles();
  vgr_v2::Vector scalars(4);
  scalars << 0.1, 0.2, 0.3, 0.4;
  auto data = vgr_app::_surface_polydata(mesh, &scalars);
  mesh.vertices(3, 2) = 99.0;  // the data set owns its copy
  scalars(0) = 99.0;
  ASSERT_EQ(data->GetNumberOfPoints(), 4);
  EXPECT_STREQ(data->GetPoints()->GetData()->GetName(), "Points");
  EXPECT_DOUBLE_EQ(data->GetPoint(3)[2], 0.5);
  ASSERT_EQ(data->GetNumberOfPolys(), 2);
  EXPECT_EQ(cell_ids(data, 1), (std::vector<vtkIdType>{0, 2, 3}));
  vtkDataArray* active = data->GetPointData()->GetScalars();
  ASSERT_NE(active, nullptr);
  EXPECT_STREQ(active->GetName(), "AbsoluteMeanCurvature");
  EXPECT_DOUBLE_EQ(active->GetTuple1(0), 0.1);

  // Only counts are checked from here on, so the vertex changed above does no harm. The face
  // matrix has no rows but keeps its three columns.
  vgr_v2::TriangleMesh points_only(mesh.vertices, vgr_v2::Indices(0, 3));
  auto bare = vgr_app::_surface_polydata(points_only);
  EXPECT_EQ(bare->GetNumberOfPoints(), 4);
  EXPECT_EQ(bare->GetNumberOfCells(), 0);

  const vgr_v2::Vector wrong = vgr_v2::Vector::Zero(3);
  // The exception is caught by hand so that its message can be compared; FAIL() covers the case
  // where nothing is thrown. Three scalars against four vertices trigger it.
  try {
    vgr_app::_surface_polydata(mesh, &wrong);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Curvature scalar count does not match mesh vertices.");
  }
}

TEST(CellPolydata, TwelveBoxEdgesInOrder) {
  vgr_v2::TriangleMesh box;
  // Random corners will do, because only the connectivity is checked: a ring through 0 to 3, a
  // ring through 4 to 7, then four edges joining corner i to i + 4.
  box.vertices = vgr_v2::Points::Random(8, 3);
  auto data = vgr_app::_cell_polydata(box);
  ASSERT_EQ(data->GetNumberOfLines(), 12);
  const std::vector<std::vector<vtkIdType>> expected = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                                        {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (vtkIdType i = 0; i < 12; ++i) EXPECT_EQ(cell_ids(data, i), expected[static_cast<std::size_t>(i)]);
  auto instances = vgr_app::_instance_polydata(vgr_v2::Points::Zero(5, 3));
  EXPECT_EQ(instances->GetNumberOfPoints(), 5);
  EXPECT_EQ(instances->GetNumberOfCells(), 0);
}

TEST(CurvatureLookupTable, EntriesFollowTheAnchors) {
  auto table = vgr_app::_curvature_lookup_table();
  ASSERT_EQ(table->GetNumberOfTableValues(), 256);
  // VTK keeps the table as 8-bit channels.
  constexpr double q = 0.5 / 255.0 + 1e-12;
  double rgba[4];
  table->GetTableValue(0, rgba);
  // The tolerance q is half an 8-bit step, about 0.00196. For example, 0.008 * 255 = 2.04 is
  // stored as 2 and reads back as 0.00784.
  EXPECT_NEAR(rgba[0], 0.008, q);
  EXPECT_NEAR(rgba[1], 0.025, q);
  EXPECT_NEAR(rgba[2], 0.18, q);
  EXPECT_NEAR(rgba[3], 1.0, q);
  table->GetTableValue(255, rgba);
  EXPECT_NEAR(rgba[0], 1.0, q);
  EXPECT_NEAR(rgba[1], 0.0, q);
  EXPECT_NEAR(rgba[2], 0.0, q);
  // Entry 51: s = 0.2 = anchor 1 + 0.2 of the way to anchor 2.
  table->GetTableValue(51, rgba);
  // 51 / 255 * 6 = 1.2, so t = 0.2; green is then 0.16 + 0.2 * 0.46 = 0.252 and blue 0.72 + 0.2 *
  // 0.28 = 0.776.
  const double t = 0.2 * 6.0 - 1.0;
  EXPECT_NEAR(rgba[1], 0.16 + t * (0.62 - 0.16), q);
  EXPECT_NEAR(rgba[2], 0.72 + t * (1.0 - 0.72), q);
  // Entry 180 lies between yellow (4/6) and orange (5/6).
  table->GetTableValue(180, rgba);
  // 180 / 255 * 6 is about 4.235, so u is about 0.235 and green about 0.753.
  const double u = 180.0 / 255.0 * 6.0 - 4.0;
  EXPECT_NEAR(rgba[1], 0.88 + u * (0.34 - 0.88), q);

  // The range affects only GetColor, which maps a value to an entry; the lookups by index above
  // ignore it. NaN has a grey of its own that is not taken from the entries.
  table->SetRange(0.0, 2.0);
  double colour[3];
  table->GetColor(std::numeric_limits<double>::quiet_NaN(), colour);
  EXPECT_NEAR(colour[0], 0.5, q);
  EXPECT_NEAR(colour[2], 0.5, q);
  table->GetColor(5.0, colour);  // above the range: the end colour
  EXPECT_NEAR(colour[0], 1.0, q);
  EXPECT_NEAR(colour[1], 0.0, q);
}

TEST(PatchBoundaryActor, KeepsCurvesWithTwoOrMorePoints) {
  vgr_v2::Points single(1, 3);
  single << 0, 0, 0;
  // Neither one point nor none can form a line, and with no curve left the result is null instead
  // of an empty actor.
  EXPECT_EQ(vgr_app::_patch_boundary_actor({single, vgr_v2::Points(0, 3)}, "#0A0D0F"), nullptr);

  vgr_v2::Points curve(3, 3);
  curve << 0, 0, 0, 1, 0, 0, 1, 1, 0;
  vgr_v2::Points segment(2, 3);
  segment << 0, 0, 1, 0, 0, 2;
  auto actor = vgr_app::_patch_boundary_actor({curve, single, segment}, "#FF0000");
  ASSERT_NE(actor, nullptr);
  auto* data = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
  ASSERT_NE(data, nullptr);
  // The single point between the two curves must not use up an id: 3 + 2 = 5 points remain, and
  // the segment gets ids 3 and 4.
  EXPECT_EQ(data->GetNumberOfPoints(), 5);
  ASSERT_EQ(data->GetNumberOfLines(), 2);
  EXPECT_EQ(cell_ids(data, 1), (std::vector<vtkIdType>{3, 4}));
  EXPECT_DOUBLE_EQ(actor->GetProperty()->GetColor()[0], 1.0);
  EXPECT_TRUE(actor->GetProperty()->GetRenderLinesAsTubes());
  EXPECT_FLOAT_EQ(actor->GetProperty()->GetLineWidth(), 1.35f);
}

TEST(Rgb, SixDigitHexToExactFractions) {
  const auto rgb = vgr_app::_rgb(std::string("#F1B979"));
  EXPECT_DOUBLE_EQ(rgb[0], 0xF1 / 255.0);
  EXPECT_DOUBLE_EQ(rgb[1], 0xB9 / 255.0);
  EXPECT_DOUBLE_EQ(rgb[2], 0x79 / 255.0);
}

class LegendTest : public ::testing::Test {
 protected:
  vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
  // Must stay declared after the renderer: members are initialised in declaration order, and the
  // legend receives the renderer in its constructor.
  vgr_app::_VtkCurvatureLegend legend{renderer};

  static void expect_position(vtkTextActor* actor, double x, double y) {
    EXPECT_EQ(actor->GetPositionCoordinate()->GetCoordinateSystem(), VTK_NORMALIZED_VIEWPORT);
    double* p = actor->GetPosition();
    EXPECT_NEAR(p[0], x, 1e-12);
    EXPECT_NEAR(p[1], y, 1e-12);
  }
};

// 2D actors on the same layer are drawn in the order they were added, so the background has to
// come first or it would cover the rest.
TEST_F(LegendTest, ActorsAddedInDrawingOrderAndHidden) {
  vtkActor2DCollection* actors = renderer->GetActors2D();
  ASSERT_EQ(actors->GetNumberOfItems(), 8);
  actors->InitTraversal();
  EXPECT_EQ(actors->GetNextActor2D(), legend.background_actor());
  EXPECT_EQ(actors->GetNextActor2D(), legend.outline_actor());
  EXPECT_EQ(actors->GetNextActor2D(), legend.gradient_actor());
  EXPECT_EQ(actors->GetNextActor2D(), legend.title_actor());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(actors->GetNextActor2D(), legend.label_actor(i));
  EXPECT_FALSE(legend.is_visible());
  EXPECT_FALSE(legend.background_actor()->GetVisibility());
  EXPECT_STREQ(legend.title_actor()->GetInput(), "Mean |H| [1/mm]");
  EXPECT_EQ(legend.geometry(), (vgr_app::LegendGeometry{0, 0, 0, 0}));

  legend.set_visible(true);
  EXPECT_TRUE(legend.is_visible());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(legend.label_actor(i)->GetVisibility());
  EXPECT_TRUE(legend.outline_actor()->GetVisibility());
}

TEST_F(LegendTest, LayoutNumbers) {
  legend.set_geometry(800, 600, 120, 174, 10);
  // The left edge is 800 - 120 - 10 = 670. The y of 10 counts down from the top, whereas VTK
  // counts up from the bottom, which gives the lower edge used below: 600 - 10 - 174 = 416.
  EXPECT_EQ(legend.geometry(), (vgr_app::LegendGeometry{670, 10, 120, 174}));
  // Background: first point of the bottom-left arc is (x, y + ry).
  const double x = 670.0 / 800, y = 416.0 / 600;
  double p[3];
  legend.background_polydata()->GetPoint(0, p);
  EXPECT_NEAR(p[0], x, 1e-12);
  EXPECT_NEAR(p[1], y + 12.0 / 600, 1e-12);
  // Start of the top-right arc: (x + w, y + h - ry).
  legend.background_polydata()->GetPoint(14, p);
  EXPECT_NEAR(p[0], x + 120.0 / 800, 1e-12);
  EXPECT_NEAR(p[1], y + 174.0 / 600 - 12.0 / 600, 1e-12);
  EXPECT_EQ(legend.background_polydata()->GetNumberOfPoints(), 28);
  // One id more than there are points, as a closed line has to return to its start.
  EXPECT_EQ(cell_ids(legend.outline_polydata(), 0).size(), 29u);

  // Bar: width round(15.6) = 16, left 670 + 52, bottom 427, top 560.
  vtkPolyData* bar = legend.gradient_polydata();
  // The 128 strips need 129 rows of two points, left then right. Point 0 is therefore the bottom
  // left and point 257 the top right.
  ASSERT_EQ(bar->GetNumberOfPoints(), 258);
  bar->GetPoint(0, p);
  EXPECT_NEAR(p[0], 722.0 / 800, 1e-12);
  EXPECT_NEAR(p[1], 427.0 / 600, 1e-12);
  bar->GetPoint(257, p);
  EXPECT_NEAR(p[0], 738.0 / 800, 1e-12);
  EXPECT_NEAR(p[1], 560.0 / 600, 1e-12);

  // The title is anchored at the middle of the legend's width, 670 + 120 / 2 = 730.
  expect_position(legend.title_actor(), 730.0 / 800, 577.0 / 600);
  EXPECT_EQ(legend.title_actor()->GetTextProperty()->GetFontSize(), 9);  // round(174 / 22) = 8, at least 9
  // Labels run from the top down: label 0 sits at the top of the bar, label 3 at its bottom, and
  // label 1 two thirds of the way up, at about 515.7 pixels. Their x is 7 pixels right of the
  // bar's edge at 738.
  expect_position(legend.label_actor(0), 745.0 / 800, 560.0 / 600);
  expect_position(legend.label_actor(1), 745.0 / 800, (427.0 + 133.0 * 2.0 / 3.0) / 600);
  expect_position(legend.label_actor(3), 745.0 / 800, 427.0 / 600);
  EXPECT_EQ(legend.label_actor(0)->GetTextProperty()->GetFontSize(), 9);

  // The bar pointer fetched earlier is read again after this call, so a new layout must update the
  // same data set and not replace it. The title size is now round(236 / 22) = 11, above the
  // minimum of 9.
  legend.set_geometry(1200, 900, 142, 236, 15);
  EXPECT_EQ(legend.title_actor()->GetTextProperty()->GetFontSize(), 11);
  EXPECT_EQ(legend.label_actor(2)->GetTextProperty()->GetFontSize(), 10);
  bar->GetPoint(1, p);  // width min(17, round(18.46)) = 17
  bar->GetPoint(0, p);
  double q[3];
  bar->GetPoint(1, q);
  EXPECT_NEAR((q[0] - p[0]) * 1200, 17.0, 1e-9);
}

TEST_F(LegendTest, ShortLegendKeepsAOnePixelBar) {
  // A viewport clamped to 1 x 1 and a legend too short for its bar.
  legend.set_geometry(0, -5, 30, 30, 0);
  double bottom[3], top[3];
  legend.gradient_polydata()->GetPoint(0, bottom);
  legend.gradient_polydata()->GetPoint(256, top);
  // With a 1 x 1 viewport, normalised units equal pixels, so a difference of 1.0 is one pixel.
  // Points 0 and 256 are the left ends of the lowest and highest rows.
  EXPECT_NEAR(top[1] - bottom[1], 1.0, 1e-12);
  // The legend is wider than the clamped viewport, so its left edge goes negative: 1 - 30 - 0 =
  // -29.
  EXPECT_EQ(legend.geometry(), (vgr_app::LegendGeometry{-29, 0, 30, 30}));
}

TEST_F(LegendTest, GradientShowsTheWholeMap) {
  vtkPolyData* bar = legend.gradient_polydata();
  ASSERT_EQ(bar->GetNumberOfPolys(), 128);
  // Strip i joins rows i and i + 1. For i = 5 these are points 10, 11 and 12, 13; the upper pair
  // is listed in reverse so that the outline goes round the quad without crossing itself.
  EXPECT_EQ(cell_ids(bar, 5), (std::vector<vtkIdType>{10, 11, 13, 12}));
  vtkDataArray* scalars = bar->GetCellData()->GetScalars();
  ASSERT_NE(scalars, nullptr);
  EXPECT_STREQ(scalars->GetName(), "LegendGradient");
  EXPECT_DOUBLE_EQ(scalars->GetTuple1(0), 0.0);
  EXPECT_DOUBLE_EQ(scalars->GetTuple1(127), 1.0);
  // Strip i carries i / 127, so the first and last strips hit both ends of the map exactly.
  EXPECT_DOUBLE_EQ(scalars->GetTuple1(1), 1.0 / 127.0);
  auto* mapper = vtkPolyDataMapper2D::SafeDownCast(legend.gradient_actor()->GetMapper());
  ASSERT_NE(mapper, nullptr);
  // The mapper has to use its own range of 0 to 1. Under the table's range, the bar would show the
  // wrong part of the map whenever that range was something else.
  EXPECT_FALSE(mapper->GetUseLookupTableScalarRange());
  EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[0], 0.0);
  EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[1], 1.0);
  EXPECT_EQ(mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_CELL_DATA);
}

TEST_F(LegendTest, LabelsUseThreeSignificantDigits) {
  struct Case {
    double upper;
    std::array<const char*, 4> texts;
  };
  // The labels stand for the upper limit, two thirds of it, one third and zero. For 1234 these are
  // 1234, 822.67, 411.33 and 0; the first needs four integer digits, more than the three allowed,
  // so it switches to exponent form.
  for (const Case& c : {Case{0.3, {"0.3", "0.2", "0.1", "0"}}, Case{1234.0, {"1.23e+03", "823", "411", "0"}}}) {
    legend.set_range(0.0, c.upper);
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(legend.label_actor(i)->GetInput(), c.texts[static_cast<std::size_t>(i)]);
  }
}
