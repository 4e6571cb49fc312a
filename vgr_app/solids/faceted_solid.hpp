#pragma once
// "Faceted Solid": the region closer than half the thickness to the
// mid-surface, sampled as an unsigned distance field on a regular grid, cut
// by the planes of the fractional crop box and extracted as a closed,
// consistently wound triangle mesh.
#include <vtkSmartPointer.h>

#include <array>
#include <utility>
#include <vector>

#include "vgr_v2/errors.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

class vtkImageData;

namespace vgr_app {

struct DistanceGrid;

// The sampling grid of a mid-surface at a thickness.
struct FacetedGrid {
  double spacing = 0.0;  // the sizing spacing (before the per-axis fit to the spans)
  double padding = 0.0;  // added to the surface's bounding box on all six sides
  std::array<double, 3> lower{}, upper{};  // model bounds
  std::array<std::int64_t, 3> dimensions{};

  std::int64_t voxel_count() const { return dimensions[0] * dimensions[1] * dimensions[2]; }
  // The actual spacing along `axis`: span / (dimension - 1).
  double axis_spacing(int axis) const { return (upper[axis] - lower[axis]) / static_cast<double>(dimensions[axis] - 1); }
};

// Grid sizing: the desired spacing is thickness / SAMPLES_ACROSS_THICKNESS,
// at least 16 samples per axis, at most MAX_VOXELS samples (the spacing
// grows instead). Throws std::invalid_argument for a bad thickness, an
// empty surface and a grid with fewer than 2 samples across the wall.
FacetedGrid _faceted_grid(const vgr_v2::TriangleMesh& mid_surface, double thickness_mm);

// Image data of `grid` with `values` (x fastest) as its float point scalars.
vtkSmartPointer<vtkImageData> _field_image(const DistanceGrid& grid, const std::vector<float>& values);

// Faces whose smallest enclosing rectangle in their plane has a side
// shorter than 1e-8 (collapsed triangles).
std::vector<bool> _collapsed_triangle_mask(const vgr_v2::TriangleMesh& mesh);

// Moves one corner of every collapsed triangle off the line of the other
// two by a tiny distance, staying inside the crop box; returns the number
// of collapsed triangles found. Throws std::runtime_error when a triangle
// cannot be repaired.
std::int64_t _repair_collapsed_triangles(vgr_v2::TriangleMesh& mesh, double spacing,
                                         const vgr_v2::CellMatrix& cell_matrix,
                                         const std::array<double, 3>& fractional_lower,
                                         const std::array<double, 3>& fractional_upper);

// Throws std::runtime_error with the invalid-shell message unless the mesh
// is closed, manifold, consistently wound, free of collapsed triangles and
// of positive finite volume.
void _validate_faceted_shell(const vgr_v2::TriangleMesh& mesh);

// The solid of `thickness_mm` around the mid-surface (already materialised
// and cropped to the fractional box) and its information record. Progress
// reaches 65 after the distance field, 88 after the iso-surface, 100 at the
// end. The mid-surface is not changed.
std::pair<vgr_v2::TriangleMesh, vgr_v2::Record> generate_faceted_solid(
    const vgr_v2::TriangleMesh& mid_surface, double thickness_mm, const vgr_v2::CellMatrix& cell_matrix,
    const std::array<double, 3>& fractional_lower, const std::array<double, 3>& fractional_upper,
    const vgr_v2::ProgressCallback& progress_callback = {}, const vgr_v2::CancellationQuery& cancelled = {});

}  // namespace vgr_app
