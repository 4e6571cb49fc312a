// The surface view in a real window: layers and instancing, the curvature
// range and legend rules, CAD boundaries, camera round trip, fit, screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <numbers>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGlyph3DMapper.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include "vgr_app/view/curvature_legend.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/view/vtk_host_widget.hpp"
#include "vgr_v2/number_format.hpp"

namespace {

using vgr_app::SurfaceView;
using vgr_v2::Points;
using vgr_v2::TriangleMesh;

// Edge length of the cubic cell in mm. The corners in cell_box and the origins in the tests are
// written out for 10, so they have to change along with it.
constexpr double CELL = 10.0;

vgr_v2::CellMatrix cubic() { return vgr_v2::CellMatrix::Identity() * CELL; }

// A wavy periodic sheet across the centred cubic cell, with a stored
// `absolute_mean_curvature` of `values(i)` at vertex i (so no measure runs).
std::shared_ptr<const TriangleMesh> sheet(const std::function<double(int)>& value, int n = 6) {
  TriangleMesh mesh;
  // A grid of (n + 1)² vertices with vertex (i, j) in row i * (n + 1) + j: the default n = 6 gives
  // 49 vertices and 72 triangles.
  mesh.vertices.resize((n + 1) * (n + 1), 3);
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      const double x = -0.5 + static_cast<double>(i) / n, y = -0.5 + static_cast<double>(j) / n;
      // The height is a full sine period along x, zero at x = -0.5 and x = 0.5, so neighbouring
      // copies join without a step.
      mesh.vertices.row(i * (n + 1) + j) << CELL * x, CELL * y, CELL * 0.1 * std::sin(2 * std::numbers::pi * x);
    }
  mesh.faces.resize(2 * n * n, 3);
  int f = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // b is the vertex one step further in i. For n = 6 the first square gives 0, 7, 8 and 0, 8,
      // 1: both triangles share the diagonal and wind the same way.
      const int a = i * (n + 1) + j, b = a + n + 1;
      mesh.faces.row(f++) << a, b, b + 1;
      mesh.faces.row(f++) << a, b + 1, a + 1;
    }
  vgr_v2::Vector values(mesh.vertex_count());
  for (int v = 0; v < values.size(); ++v) values(v) = value(v);
  mesh.point_data["absolute_mean_curvature"] = values;
  return std::make_shared<const TriangleMesh>(std::move(mesh));
}

// Corners only, without faces, matching cubic() and the bounds LOWER to UPPER.
TriangleMesh cell_box() {
  TriangleMesh box;
  box.vertices.resize(8, 3);
  box.vertices << -5, -5, -5, 5, -5, -5, 5, 5, -5, -5, 5, -5, -5, -5, 5, 5, -5, 5, 5, 5, 5, -5, 5, 5;
  return box;
}

Points origin() { return Points::Zero(1, 3); }
constexpr vgr_app::FractionalBound LOWER = {-0.5, -0.5, -0.5};
constexpr vgr_app::FractionalBound UPPER = {0.5, 0.5, 0.5};

vgr_app::VisualizationPalette curvature_palette() {
  vgr_app::VisualizationPalette palette;
  palette.coloring_mode = vgr_app::CURVATURE_COLORING;
  return palette;
}

class SurfaceViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<SurfaceView>();
    view->resize(640, 480);
    view->show();
    // The window must be on screen before a test reads sizes or renders. A fatal failure here
    // makes the framework skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::processEvents();
  }
  void TearDown() override { view.reset(); }

  // One uncropped copy at the origin. It matters for curvature tests because it supplies the cell
  // matrix, without which layers keep their palette colours.
  void identity_preview() { view->set_periodic_preview(origin(), origin(), cubic(), LOWER, UPPER); }
  double range_upper() const { return view->lookup_table()->GetRange()[1]; }

  std::unique_ptr<SurfaceView> view;
};

}  // namespace

TEST_F(SurfaceViewTest, LegendLayoutFollowsTheWidgetSize) {
  // 640 x 480: margin round(8.16) -> 9, width 118 (from 96), height 150 (from 139).
  EXPECT_EQ(view->vtk_widget()->width(), 640);
  // The left edge is counted from the right side of the widget: 640 - 118 - 9 = 513. At this size
  // width and height are raised above their scaled values; at the larger size below both are cut
  // and only the margin scales freely.
  EXPECT_EQ(view->legend().geometry(), (vgr_app::LegendGeometry{640 - 118 - 9, 9, 118, 150}));
  view->resize(1200, 900);
  // Lets the pending resize reach the view before the legend's geometry is read.
  QApplication::processEvents();
  // margin 15 (from 15.3), width 142 (from 180), height 236 (from 261).
  EXPECT_EQ(view->legend().geometry(), (vgr_app::LegendGeometry{1200 - 142 - 15, 15, 142, 236}));
  EXPECT_EQ(view->minimumSize(), QSize(320, 240));
}

TEST_F(SurfaceViewTest, TiledCopiesAreGpuInstancesOfFewVariants) {
  const auto mesh = sheet([](int) { return 0.0; });
  view->set_surface("smoothed", mesh);
  view->set_cell(cell_box());
  // 2 x 1 x 1 centred cells with a phase offset of 0.25 along A: source
  // copies at -1.25, -0.25, 0.75 inside the box -1..1.
  Points surface(3, 3), cells(2, 3);
  // In cell units the copy at -1.25 spans -1.75 to -0.75 and keeps only its last quarter, the one
  // at -0.25 lies wholly inside, and the one at 0.75 spans 0.25 to 1.25 and keeps three quarters.
  // Three different shapes need three actors.
  surface << -12.5, 0, 0, -2.5, 0, 0, 7.5, 0, 0;
  cells << -5, 0, 0, 5, 0, 0;
  view->set_periodic_preview(surface, cells, cubic(), {-1.0, -0.5, -0.5}, {1.0, 0.5, 0.5});
  const auto actors = view->actors("smoothed");
  // The middle copy is unclipped; the two ends are cut differently.
  ASSERT_EQ(actors.size(), 3u);
  vtkIdType instances = 0;
  for (vtkActor* actor : actors) {
    auto* mapper = vtkGlyph3DMapper::SafeDownCast(actor->GetMapper());
    ASSERT_NE(mapper, nullptr);
    // Each input point of a glyph mapper places one instance, so the sum over the variants is the
    // number of copies drawn.
    instances += vtkPolyData::SafeDownCast(mapper->GetInputDataObject(0, 0))->GetNumberOfPoints();
  }
  EXPECT_EQ(instances, 3);
  EXPECT_EQ(view->translation_instance_count(), 3);
  auto* cell_mapper = vtkGlyph3DMapper::SafeDownCast(view->cell_actor()->GetMapper());
  EXPECT_EQ(vtkPolyData::SafeDownCast(cell_mapper->GetInputDataObject(0, 0))->GetNumberOfPoints(), 2);

  // Eight cells without offset: every copy interior, one actor for all.
  Points lattice(8, 3);
  int k = 0;
  for (double a : {-5.0, 5.0})
    for (double b : {-5.0, 5.0})
      for (double c : {-5.0, 5.0}) lattice.row(k++) << a, b, c;
  // Centres at ±0.5 cells fill -1 to 1 exactly, so no copy is cut and one shape serves all eight.
  view->set_periodic_preview(lattice, lattice, cubic(), {-1, -1, -1}, {1, 1, 1});
  ASSERT_EQ(view->actors("smoothed").size(), 1u);
  EXPECT_DOUBLE_EQ(view->actors("smoothed")[0]->GetProperty()->GetOpacity(), 1.0);

  // A crop that leaves nothing fails and keeps no actors for the layer.
  Points far(1, 3);
  far << 100, 0, 0;
  // The copy sits ten cells away, outside -0.5 to 0.5. The actors of the previous lattice must go
  // as well, or the view would show a stale arrangement after the failure.
  EXPECT_THROW(view->set_periodic_preview(far, far, cubic(), LOWER, UPPER), std::invalid_argument);
  EXPECT_TRUE(view->actors("smoothed").empty());
}

TEST_F(SurfaceViewTest, CurvatureRangeAndLegendVisibility) {
  // Curvature mode without a clip cell matrix: palette colours, no legend.
  view->apply_palette(curvature_palette());
  view->set_surface("smoothed", sheet([](int v) { return static_cast<double>(v); }));
  EXPECT_EQ(view->curvature_values("smoothed"), nullptr);
  EXPECT_NE(vtkGlyph3DMapper::SafeDownCast(view->actors("smoothed")[0]->GetMapper()), nullptr);
  EXPECT_FALSE(view->legend().is_visible());

  // With the clip state: one curvature actor per origin, 99th percentile.
  identity_preview();
  const vgr_v2::Vector* values = view->curvature_values("smoothed");
  ASSERT_NE(values, nullptr);
  const double n = static_cast<double>(values->size());  // values 0 .. n - 1
  // The percentile interpolates between sorted values: 49 values from 0 to 48 put it at 0.99 * 48
  // = 47.52, between the last two.
  EXPECT_DOUBLE_EQ(range_upper(), 0.99 * (n - 1));
  EXPECT_DOUBLE_EQ(view->lookup_table()->GetRange()[0], 0.0);
  EXPECT_TRUE(view->legend().is_visible());
  EXPECT_EQ(vgr_v2::format_general(view->legend().upper(), 6), vgr_v2::format_general(0.99 * (n - 1), 6));
  EXPECT_EQ(vtkGlyph3DMapper::SafeDownCast(view->actors("smoothed")[0]->GetMapper()), nullptr);

  // "original" with small values: the range comes from visible layers only.
  view->set_surface("original", sheet([](int v) { return 0.01 * v; }));
  EXPECT_DOUBLE_EQ(view->actors("original")[0]->GetProperty()->GetOpacity(), 0.35);
  // Hiding the larger layer must shrink the range to 0.01 * 47.52 = 0.4752. Showing it again
  // restores the old range without setting the surface anew.
  view->set_visible("smoothed", false);
  EXPECT_NEAR(range_upper(), 0.01 * 0.99 * (n - 1), 1e-12);
  view->set_visible("original", false);
  EXPECT_FALSE(view->legend().is_visible());
  view->set_visible("smoothed", true);
  EXPECT_TRUE(view->legend().is_visible());
  EXPECT_DOUBLE_EQ(range_upper(), 0.99 * (n - 1));

  // All-zero curvature: [0, 1e-12].
  view->set_surface("smoothed", sheet([](int) { return 0.0; }));
  // The tiny upper end keeps the range from having zero width when all values are equal to zero.
  EXPECT_DOUBLE_EQ(range_upper(), 1e-12);

  // Only the solid shown: no legend, even in curvature mode.
  view->set_visible("smoothed", false);
  // This mesh does carry stored curvature values, so the null below comes from the layer being the
  // solid, not from missing data.
  view->set_surface("solid", *sheet([](int) { return 1.0; }));
  EXPECT_EQ(view->curvature_values("solid"), nullptr);
  EXPECT_FALSE(view->legend().is_visible());

  // Back to solid colouring: layers rebuilt as instances, legend hidden.
  view->set_visible("smoothed", true);
  view->apply_palette(vgr_app::VisualizationPalette{});
  EXPECT_EQ(view->curvature_values("smoothed"), nullptr);
  EXPECT_FALSE(view->legend().is_visible());
}

TEST_F(SurfaceViewTest, CurvatureUnitsScaleValuesAndRetitleTheLegend) {
  view->apply_palette(curvature_palette());
  identity_preview();
  view->set_surface("smoothed", sheet([](int v) { return 1.0 + v; }));
  // A copy, not a reference: the view's own values are rescaled by the unit change below and could
  // not serve as the baseline.
  const vgr_v2::Vector millimetres = *view->curvature_values("smoothed");
  // Curvature is an inverse length, so the factor is the inverse of the length factor: 1 mm is 1e7
  // of this unit, and 1/mm becomes 1e-7. The title spells the unit in plain ASCII.
  view->set_curvature_units(1e-7, "\xC3\x85");
  EXPECT_STREQ(view->legend().title_actor()->GetInput(), "Mean |H| [1/A]");
  EXPECT_TRUE(view->curvature_values("smoothed")->isApprox(millimetres * 1e-7));
  view->set_curvature_units(1e-3, "\xC2\xB5m");
  EXPECT_STREQ(view->legend().title_actor()->GetInput(), "Mean |H| [1/um]");
  EXPECT_EQ(vgr_app::_curvature_legend_title("m"), "Mean |H| [1/m]");
}

TEST_F(SurfaceViewTest, VisibilityFlagsAndPaletteRecolouring) {
  // No actors yet: only the flag is stored; set_surface's own argument wins.
  view->set_visible("smoothed", false);
  EXPECT_TRUE(view->actors("smoothed").empty());
  // The explicit true overrides the hidden flag stored just before, when the layer had no actors.
  view->set_surface("smoothed", sheet([](int) { return 0.0; }), true);
  EXPECT_TRUE(view->actors("smoothed")[0]->GetVisibility());
  view->set_surface("original", sheet([](int) { return 0.0; }), false);
  EXPECT_FALSE(view->actors("original")[0]->GetVisibility());

  // Same mode: colours change in place, the actors stay.
  vtkActor* before = view->actors("smoothed")[0];
  vgr_app::VisualizationPalette palette;
  palette.smoothed = "#00ff00";
  palette.mesh_edges = "#ff0000";
  view->apply_palette(palette);
  // Fatal on purpose of the next lines: they read through `before`, which would no longer be the
  // layer's actor if recolouring had rebuilt it.
  ASSERT_EQ(view->actors("smoothed")[0], before);
  EXPECT_DOUBLE_EQ(before->GetProperty()->GetColor()[1], 1.0);
  EXPECT_DOUBLE_EQ(before->GetProperty()->GetEdgeColor()[0], 1.0);
  EXPECT_THROW(view->set_surface("unknown", sheet([](int) { return 0.0; })), std::invalid_argument);
}

TEST_F(SurfaceViewTest, CadBoundariesReplaceTheSolidEdges) {
  view->set_edges_visible(true);
  view->set_surface("smoothed", sheet([](int) { return 0.0; }));
  view->set_surface("solid", *sheet([](int) { return 0.0; }));
  EXPECT_TRUE(view->actors("solid")[0]->GetProperty()->GetEdgeVisibility());
  Points curve(3, 3);
  curve << 0, 0, 0, 1, 0, 0, 1, 1, 0;
  view->set_cad_patch_boundaries({curve});
  ASSERT_NE(view->cad_boundary_actor(), nullptr);
  // The boundary curves take the place of the triangle edges on the solid only; the smoothed sheet
  // keeps its own.
  EXPECT_FALSE(view->actors("solid")[0]->GetProperty()->GetEdgeVisibility());
  EXPECT_TRUE(view->actors("smoothed")[0]->GetProperty()->GetEdgeVisibility());
  // Asking for edges again must not bring the solid's triangle edges back while boundaries are
  // set.
  view->set_edges_visible(true);
  EXPECT_FALSE(view->actors("solid")[0]->GetProperty()->GetEdgeVisibility());
  view->set_visible("solid", false);
  EXPECT_FALSE(view->cad_boundary_actor()->GetVisibility());

  // The boundaries belong to the solid: they are hidden with it and dropped with it. The edge flag
  // is still on, so the next solid shows triangle edges again.
  view->remove_surface("solid");
  EXPECT_EQ(view->cad_boundary_actor(), nullptr);
  EXPECT_TRUE(view->actors("solid").empty());
  view->set_surface("solid", *sheet([](int) { return 0.0; }));
  EXPECT_TRUE(view->actors("solid")[0]->GetProperty()->GetEdgeVisibility());
}

TEST_F(SurfaceViewTest, CameraStateRoundTripAndFit) {
  view->set_surface("smoothed", sheet([](int) { return 0.0; }));
  view->set_cell(cell_box());
  Points shifted(1, 3);
  shifted << 20, 0, 0;
  // The first argument places the sheet, the second the cell box. Keeping them 20 mm apart lets
  // the focal point tell which one fit() aimed at.
  view->set_translation_origins(origin(), shifted);  // cell box centred at x = 20
  view->fit();
  vtkCamera* camera = view->renderer()->GetActiveCamera();
  double focal[3], position[3];
  camera->GetFocalPoint(focal);
  camera->GetPosition(position);
  EXPECT_NEAR(focal[0], 20.0, 1e-6);
  EXPECT_NEAR(focal[1], 0.0, 1e-6);
  // Normalised, so the check fixes the viewing direction and leaves the distance, which depends on
  // the fitted size, open.
  const Eigen::Vector3d direction = (Eigen::Vector3d(position) - Eigen::Vector3d(focal)).normalized();
  EXPECT_TRUE(direction.isApprox(Eigen::Vector3d(1.4, -1.6, 1.1).normalized(), 1e-9));
  EXPECT_DOUBLE_EQ(camera->GetViewUp()[2], 1.0);

  // Cell hidden: the visible props (the sheet around the origin).
  view->set_cell_visible(false);
  view->fit();
  camera->GetFocalPoint(focal);
  EXPECT_NEAR(focal[0], 0.0, 1e-6);

  const vgr_v2::Record state = view->camera_state();
  for (const char* key : {"position", "focal_point", "view_up", "clipping_range", "parallel_projection",
                          "parallel_scale", "view_angle"}) {
    EXPECT_TRUE(state.contains(key)) << key;
  }
  // Position, angle and projection are all disturbed, so the restore has something to undo in
  // each.
  camera->SetPosition(50, 50, 50);
  camera->SetViewAngle(12.0);
  camera->SetParallelProjection(true);
  view->restore_camera_state(state);
  const vgr_v2::Record restored = view->camera_state();
  // Comparing the dumped text demands the same stored numbers, not just close ones. clipping_range
  // and parallel_scale are checked for presence only.
  for (const char* key : {"position", "focal_point", "view_up", "parallel_projection", "view_angle"}) {
    EXPECT_EQ(restored[key].dump(), state[key].dump()) << key;
  }

  // Nothing visible: the default camera; an empty record fits.
  view->set_visible("smoothed", false);
  view->restore_camera_state(vgr_v2::Record());
  camera->GetFocalPoint(focal);
  camera->GetPosition(position);
  EXPECT_NEAR(focal[0], 0.0, 1e-12);
  const Eigen::Vector3d default_direction = Eigen::Vector3d(position).normalized();
  EXPECT_TRUE(default_direction.isApprox(Eigen::Vector3d(1.4, -1.6, 1.1).normalized(), 1e-9));
}

TEST_F(SurfaceViewTest, ScreenshotIsWrittenAndShowsTheScene) {
  QTemporaryDir directory;
  const QString path = directory.filePath("view.png");
  view->apply_palette(curvature_palette());
  identity_preview();
  // Seven repeating values spread several colours of the scale over the sheet, which the colour
  // count below relies on.
  view->set_surface("smoothed", sheet([](int v) { return static_cast<double>(v % 7); }));
  view->set_cell(cell_box());
  view->fit();
  view->save_screenshot(path);
  const QImage image(path);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), view->vtk_widget()->width());
  EXPECT_EQ(image.height(), view->vtk_widget()->height());
  // Every fourth pixel in both directions is enough to tell a drawn scene from a blank or flat
  // image.
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 50);
  // The legend's red top stands in the top right corner.
  const auto geometry = view->legend().geometry();
  bool red = false;
  for (int y = geometry.top; y < geometry.top + 40; ++y) {
    for (int x = geometry.left; x < geometry.left + geometry.width; ++x) {
      const QColor c = image.pixelColor(x, y);
      red = red || (c.red() > 200 && c.green() < 60 && c.blue() < 60);
    }
  }
  EXPECT_TRUE(red);

  // Clearing also drops the clip state and the cell box, so a later surface in curvature mode
  // needs a new preview before the legend can return.
  view->clear();
  EXPECT_FALSE(view->legend().is_visible());
  EXPECT_FALSE(view->clip_state().has_value());
  EXPECT_EQ(view->cell_actor(), nullptr);
}
