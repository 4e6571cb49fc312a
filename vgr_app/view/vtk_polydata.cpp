/*
 * Turns meshes, per-vertex values and point sets into VTK data sets that own their memory. The
 * conversions share one helper that copies N x 3 coordinates into a double array. The shaded
 * variant sends the plain surface conversion through a normals filter and keeps only the result.
 * Mismatched counts and boxes with too few vertices end in std::invalid_argument. Loading the unit
 * also redirects VTK's messages to standard error.
 */
#include "vgr_app/view/vtk_polydata.hpp"

#include <mutex>
#include <stdexcept>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkOutputWindow.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

namespace vgr_app {

namespace {

vtkSmartPointer<vtkPoints> _points(const vgr_v2::Points& points) {
  auto array = vtkSmartPointer<vtkDoubleArray>::New();
  array->SetName(POINTS_ARRAY_NAME);
  array->SetNumberOfComponents(3);
  array->SetNumberOfTuples(points.rows());
  // Row-major N x 3 doubles are exactly VTK's tuple layout.
  if (points.rows() > 0) std::copy_n(points.data(), points.size(), array->GetPointer(0));
  auto result = vtkSmartPointer<vtkPoints>::New();
  result->SetDataTypeToDouble();
  result->SetData(array);
  return result;
}

// The redirection happens as soon as this unit is linked in and loaded.
const bool _output_window_installed = (_install_vtk_output_window(), true);

}  // namespace

void _install_vtk_output_window() {
  static std::once_flag once;
  // This unit and vtk_scene.cpp both call in while their globals are initialised, in an order the
  // language leaves open; the flag lets whichever comes first do the work.
  std::call_once(once, [] {
    auto window = vtkSmartPointer<vtkOutputWindow>::New();
    window->SetDisplayModeToAlwaysStdErr();
    // VTK takes its own reference, so the window outlives the local pointer.
    vtkOutputWindow::SetInstance(window);
  });
}

vtkSmartPointer<vtkPolyData> _surface_polydata(const vgr_v2::TriangleMesh& mesh, const vgr_v2::Vector* scalars,
                                               const vgr_v2::Points* normals) {
  (void)_output_window_installed;
  auto polydata = vtkSmartPointer<vtkPolyData>::New();
  polydata->SetPoints(_points(mesh.vertices));
  if (normals != nullptr) {
    // VTK accepts point arrays of any length, so a mismatch has to be caught here, before normals
    // and points are paired by index.
    if (normals->rows() != mesh.vertex_count()) {
      throw std::invalid_argument("Vertex normal count does not match mesh vertices.");
    }
    auto array = vtkSmartPointer<vtkDoubleArray>::New();
    array->SetName("Normals");
    array->SetNumberOfComponents(3);
    array->SetNumberOfTuples(normals->rows());
    if (normals->rows() > 0) std::copy_n(normals->data(), normals->size(), array->GetPointer(0));
    polydata->GetPointData()->SetNormals(array);
  }
  if (scalars != nullptr) {
    if (scalars->size() != mesh.vertex_count()) {
      throw std::invalid_argument("Curvature scalar count does not match mesh vertices.");
    }
    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    values->SetName(CURVATURE_ARRAY_NAME);
    values->SetNumberOfComponents(1);
    values->SetNumberOfTuples(scalars->size());
    if (scalars->size() > 0) std::copy_n(scalars->data(), scalars->size(), values->GetPointer(0));
    polydata->GetPointData()->SetScalars(values);
  }
  if (mesh.face_count() > 0) {
    // Offsets 0, 3, 6, ... and the flat face indexes as 64-bit ids.
    const vtkIdType count = mesh.face_count();
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    // One offset more than there are faces, because face i spans entries offset[i] to offset[i +
    // 1] - 1. Two faces give 0, 3, 6 and six connectivity entries.
    offsets->SetNumberOfValues(count + 1);
    for (vtkIdType i = 0; i <= count; ++i) offsets->SetValue(i, 3 * i);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(3 * count);
    // Reads the indexes in storage order, which relies on the three corners of a face lying next
    // to each other.
    for (vtkIdType i = 0; i < 3 * count; ++i) connectivity->SetValue(i, mesh.faces.data()[i]);
    auto polygons = vtkSmartPointer<vtkCellArray>::New();
    polygons->SetData(offsets, connectivity);
    polydata->SetPolys(polygons);
  }
  return polydata;
}

vtkSmartPointer<vtkPolyData> _shaded_surface_polydata(const vgr_v2::TriangleMesh& mesh, const vgr_v2::Vector* scalars) {
  auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
  normals->SetInputData(_surface_polydata(mesh, scalars));
  normals->ComputePointNormalsOn();
  normals->ComputeCellNormalsOff();
  // May reverse the corner order of some faces, so that neighbouring normals do not cancel when
  // averaged at a shared vertex.
  normals->ConsistencyOn();
  // Splitting would duplicate points along sharp edges. Without it the point count stays that of
  // the mesh and the scalars still match vertex by vertex.
  normals->SplittingOff();
  normals->Update();
  // Detached from the filter so that nothing re-executes it later.
  auto shaded = vtkSmartPointer<vtkPolyData>::New();
  shaded->ShallowCopy(normals->GetOutput());
  // Cached now, so that the first camera fit on the GUI thread does not pay for it.
  shaded->ComputeBounds();
  return shaded;
}

vtkSmartPointer<vtkPolyData> _cell_polydata(const vgr_v2::TriangleMesh& cell_mesh) {
  static constexpr vtkIdType EDGES[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                             {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  // The edge table joins corners 0-3 into one ring, 4-7 into another, and corner i to i + 4, so
  // the vertices must arrive in that order. Rows past the eighth are ignored.
  if (cell_mesh.vertex_count() < 8) throw std::invalid_argument("The unit-cell box needs 8 vertices.");
  auto polydata = vtkSmartPointer<vtkPolyData>::New();
  polydata->SetPoints(_points(cell_mesh.vertices.topRows(8)));
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  for (const auto& edge : EDGES) lines->InsertNextCell(2, edge);
  polydata->SetLines(lines);
  return polydata;
}

// There are no cells, so these points draw nothing by themselves; a glyph mapper reads them as
// positions.
vtkSmartPointer<vtkPolyData> _instance_polydata(const vgr_v2::Points& cartesian_origins) {
  auto polydata = vtkSmartPointer<vtkPolyData>::New();
  polydata->SetPoints(_points(cartesian_origins));
  return polydata;
}

}  // namespace vgr_app
