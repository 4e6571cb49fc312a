/*
 * Builds the actors of the 3D view and the colour table they use. Uniform surfaces go through a
 * glyph mapper that repeats one shaded mesh at each instance point, while curvature surfaces get
 * one actor per origin on a common mapper. Boundary curves are gathered into a single line data
 * set. The mesh conversions come from vtk_polydata, and the caller passes the lookup table in, so
 * its scalar range stays under the caller's control.
 */
#include "vgr_app/view/vtk_scene.hpp"

#include <QColor>
#include <cmath>

#include <vtkActor.h>
#include <vtkAutoInit.h>
#include <vtkCellArray.h>
#include <vtkGlyph3DMapper.h>
#include <vtkLookupTable.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

// The actors and the text of the views need the OpenGL2 and FreeType back ends.
VTK_MODULE_INIT(vtkRenderingOpenGL2);
VTK_MODULE_INIT(vtkRenderingFreeType);

namespace vgr_app {

namespace {

const bool _output_window_installed = (_install_vtk_output_window(), true);

}  // namespace

Rgb _rgb(const QString& color) {
  // The 16-bit channels divide exactly: "#rrggbb" gives c / 255 to the last
  // bit (QColor's own fractions are only single precision).
  const QRgba64 parsed = QColor(color).rgba64();
  // Qt widens an 8-bit channel c to 257 * c, and 65535 is 257 * 255. For example 0x80 becomes
  // 32896, and 32896 / 65535 equals 128 / 255.
  return {parsed.red() / 65535.0, parsed.green() / 65535.0, parsed.blue() / 65535.0};
}

Rgb _rgb(const std::string& color) { return _rgb(QString::fromStdString(color)); }

vtkSmartPointer<vtkLookupTable> _curvature_lookup_table() {
  (void)_output_window_installed;
  auto table = vtkSmartPointer<vtkLookupTable>::New();
  table->SetNumberOfTableValues(CURVATURE_TABLE_SIZE);
  const int segments = static_cast<int>(CURVATURE_COLOR_ANCHORS.size()) - 1;
  for (int i = 0; i < CURVATURE_TABLE_SIZE; ++i) {
    // Runs from 0 at the first entry to exactly 1 at the last, so both end anchors appear
    // unblended in the table.
    const double s = static_cast<double>(i) / (CURVATURE_TABLE_SIZE - 1);
    // Anchor k sits at k / 6; find the bracketing pair.
    const int k = std::min(segments - 1, static_cast<int>(std::floor(s * segments)));
    // Position between the two anchors, from 0 to 1. Entry 100 has s * 6 = 2.353, so k = 2, t =
    // 0.353 and green is 0.62 + 0.353 * 0.28 = 0.719. The last entry has s * 6 = 6; the cap keeps
    // k at 5, so t is 1 and anchor k + 1 stays inside the array.
    const double t = s * segments - k;
    const Rgb& a = CURVATURE_COLOR_ANCHORS[k];
    const Rgb& b = CURVATURE_COLOR_ANCHORS[k + 1];
    table->SetTableValue(i, a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]), 1.0);
  }
  table->SetNanColor(0.5, 0.5, 0.5, 1.0);
  // The entries were inserted by hand: Build() keeps them.
  table->Build();
  return table;
}

vtkSmartPointer<vtkActor> _surface_actor(const vgr_v2::TriangleMesh& mesh, vtkPolyData* instances,
                                         const std::string& color, double opacity) {
  // Computes the normals on the calling thread at every call; the other overload avoids that when
  // a shaded mesh is at hand.
  return _surface_actor(_shaded_surface_polydata(mesh), instances, color, opacity);
}

vtkSmartPointer<vtkActor> _surface_actor(vtkPolyData* shaded_mesh, vtkPolyData* instances, const std::string& color,
                                         double opacity) {
  auto mapper = vtkSmartPointer<vtkGlyph3DMapper>::New();
  // The input says where the copies go, the source says what is drawn there.
  mapper->SetInputData(instances);
  mapper->SetSourceData(shaded_mesh);
  // With orientation and scaling off, each copy is only moved to its point, and the instance set
  // needs no further arrays.
  mapper->OrientOff();
  mapper->ScalingOff();
  // Otherwise scalars carried by the data could override the colour set on the property below.
  mapper->ScalarVisibilityOff();

  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  const Rgb rgb = _rgb(color);
  vtkProperty* property = actor->GetProperty();
  property->SetColor(rgb[0], rgb[1], rgb[2]);
  property->SetOpacity(opacity);
  property->SetAmbient(0.18);
  property->SetDiffuse(0.78);
  property->SetSpecular(0.22);
  property->SetSpecularPower(22.0);
  return actor;
}

std::vector<vtkSmartPointer<vtkActor>> _curvature_surface_actors(const vgr_v2::TriangleMesh& mesh,
                                                                 const vgr_v2::Points& origins,
                                                                 const vgr_v2::Vector& values, double opacity,
                                                                 vtkLookupTable* lookup_table,
                                                                 const vgr_v2::Points* normals) {
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  // Either branch makes `values` the active point scalars, and throws when their count differs
  // from the vertex count. Supplied normals skip the filter, which is the costly part.
  mapper->SetInputData(normals ? _surface_polydata(mesh, &values, normals) : _shaded_surface_polydata(mesh, &values));
  mapper->SetLookupTable(lookup_table);
  mapper->SetScalarModeToUsePointData();
  mapper->SelectColorArray(CURVATURE_ARRAY_NAME);
  // Values are interpolated and looked up per fragment, not per vertex colour.
  mapper->InterpolateScalarsBeforeMappingOn();
  mapper->ScalarVisibilityOn();
  // The range is read from the table, not the mapper, so changing it on the table recolours all
  // the actors together.
  mapper->UseLookupTableScalarRangeOn();

  std::vector<vtkSmartPointer<vtkActor>> actors;
  actors.reserve(static_cast<std::size_t>(origins.rows()));
  for (Eigen::Index i = 0; i < origins.rows(); ++i) {
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    // The mesh is stored once, in its own coordinates; the actor's position alone moves it to the
    // origin.
    actor->SetPosition(origins(i, 0), origins(i, 1), origins(i, 2));
    // Each actor has its own property, so the opacity must be set on every one although the mapper
    // is common.
    vtkProperty* property = actor->GetProperty();
    property->SetOpacity(opacity);
    property->SetAmbient(0.18);
    property->SetDiffuse(0.78);
    property->SetSpecular(0.18);
    property->SetSpecularPower(18.0);
    actors.push_back(actor);
  }
  return actors;
}

vtkSmartPointer<vtkActor> _patch_boundary_actor(const std::vector<vgr_v2::Points>& boundaries, const std::string& color) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  for (const vgr_v2::Points& curve : boundaries) {
    // Skipped before anything is inserted, so a curve that is too short leaves no stray points
    // behind.
    if (curve.rows() < 2) continue;
    // Cell ids count over all curves, not within one. After a first curve of 3 points, a second of
    // 2 starts at 3 and uses ids 3 and 4.
    const vtkIdType first = points->GetNumberOfPoints();
    // Announces the cell's length; exactly that many InsertCellPoint calls must follow. The
    // polyline is not closed here, so a loop has to repeat its first point.
    lines->InsertNextCell(static_cast<vtkIdType>(curve.rows()));
    for (Eigen::Index i = 0; i < curve.rows(); ++i) {
      points->InsertNextPoint(curve(i, 0), curve(i, 1), curve(i, 2));
      lines->InsertCellPoint(first + static_cast<vtkIdType>(i));
    }
  }
  if (lines->GetNumberOfCells() == 0) return nullptr;

  auto polydata = vtkSmartPointer<vtkPolyData>::New();
  polydata->SetPoints(points);
  polydata->SetLines(lines);
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(polydata);
  mapper->ScalarVisibilityOff();
  // Draw the curves in front of the surface they lie on.
  vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
  // The mode set just above is static and holds for all mappers in the process, whereas this
  // offset belongs to this mapper. Negative units pull the lines towards the viewer.
  mapper->SetRelativeCoincidentTopologyLineOffsetParameters(0.0, -8.0);

  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  const Rgb rgb = _rgb(color);
  vtkProperty* property = actor->GetProperty();
  property->SetColor(rgb[0], rgb[1], rgb[2]);
  property->SetLineWidth(1.35f);
  property->SetOpacity(1.0);
  property->RenderLinesAsTubesOn();
  return actor;
}

}  // namespace vgr_app
