#pragma once
// Conversions of the program's meshes, cell boxes and origin sets into VTK
// data sets. The data sets own deep copies: callers may change their meshes
// afterwards.
#include <vtkSmartPointer.h>

#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

class vtkPolyData;

namespace vgr_app {

// Names of the arrays the view's data sets carry.
inline constexpr const char* POINTS_ARRAY_NAME = "Points";
inline constexpr const char* CURVATURE_ARRAY_NAME = "AbsoluteMeanCurvature";
inline constexpr const char* LEGEND_GRADIENT_ARRAY_NAME = "LegendGradient";

// Sends VTK's warnings and errors to standard error for the whole process
// instead of a window. Runs once; later calls do nothing.
void _install_vtk_output_window();

// The mesh as triangle polygons (one cell per face, in face order). With
// scalars, they become the active point scalars "AbsoluteMeanCurvature";
// with normals (one row per vertex, e.g. prepared on a worker), the point
// normals; both counts must equal the vertex count.
vtkSmartPointer<vtkPolyData> _surface_polydata(const vgr_v2::TriangleMesh& mesh,
                                               const vgr_v2::Vector* scalars = nullptr,
                                               const vgr_v2::Points* normals = nullptr);
// The same with point normals for smooth shading, computed once, never split
// at creases, consistently oriented. Pure data, no pipeline: it may be built
// on a worker thread and handed to the view.
vtkSmartPointer<vtkPolyData> _shaded_surface_polydata(const vgr_v2::TriangleMesh& mesh,
                                                      const vgr_v2::Vector* scalars = nullptr);
// The 12 edges of the unit-cell box mesh as line cells.
vtkSmartPointer<vtkPolyData> _cell_polydata(const vgr_v2::TriangleMesh& cell_mesh);
// Points only: one glyph instance per origin.
vtkSmartPointer<vtkPolyData> _instance_polydata(const vgr_v2::Points& cartesian_origins);

}  // namespace vgr_app
