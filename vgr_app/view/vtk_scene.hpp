#pragma once
// Scene building for the 3D view: colours, the curvature colour map and the
// actors for surfaces (instanced or curvature-coloured) and CAD boundaries.
#include <QString>
#include <array>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "vgr_app/view/vtk_polydata.hpp"
#include "vgr_v2/triangle_mesh.hpp"

class vtkActor;
class vtkLookupTable;
class vtkPolyData;

namespace vgr_app {

using Rgb = std::array<double, 3>;

// The colour map from zero curvature (dark navy) to the top of the range (red).
inline constexpr std::array<Rgb, 7> CURVATURE_COLOR_ANCHORS = {{
    {0.008, 0.025, 0.18},
    {0.0, 0.16, 0.72},
    {0.0, 0.62, 1.0},
    {0.12, 0.9, 0.85},
    {1.0, 0.88, 0.0},
    {1.0, 0.34, 0.0},
    {1.0, 0.0, 0.0},
}};
inline constexpr int CURVATURE_TABLE_SIZE = 256;

// Any colour name Qt accepts ("#rrggbb" in practice) as channel fractions;
// alpha is dropped.
Rgb _rgb(const QString& color);
Rgb _rgb(const std::string& color);

// A new 256-entry table of the curvature colour map, NaN grey; the caller
// sets its scalar range.
vtkSmartPointer<vtkLookupTable> _curvature_lookup_table();

// One copy of the mesh at every point of `instances`, in one colour, drawn
// as GPU instances of a single source.
vtkSmartPointer<vtkActor> _surface_actor(const vgr_v2::TriangleMesh& mesh, vtkPolyData* instances,
                                         const std::string& color, double opacity);
// The same from a mesh already shaded by `_shaded_surface_polydata`, shared, not copied.
vtkSmartPointer<vtkActor> _surface_actor(vtkPolyData* shaded_mesh, vtkPolyData* instances, const std::string& color,
                                         double opacity);

// One actor per origin, all sharing one mapper that colours the per-vertex
// values through `lookup_table`. With vertex normals prepared elsewhere the
// mesh is only converted, not shaded here.
std::vector<vtkSmartPointer<vtkActor>> _curvature_surface_actors(const vgr_v2::TriangleMesh& mesh,
                                                                 const vgr_v2::Points& origins,
                                                                 const vgr_v2::Vector& values, double opacity,
                                                                 vtkLookupTable* lookup_table,
                                                                 const vgr_v2::Points* normals = nullptr);

// Polylines (n x 3 Cartesian points each) drawn in front of the coincident
// surface; null when no curve has at least two points.
vtkSmartPointer<vtkActor> _patch_boundary_actor(const std::vector<vgr_v2::Points>& boundaries,
                                                const std::string& color);

}  // namespace vgr_app
