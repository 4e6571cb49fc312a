/*
 * Turns a mid-surface mesh into a closed wall mesh by contouring a sampled distance field.
 * generate_faceted_solid runs the chain: _faceted_grid picks the samples, unsigned_distance_field
 * fills them, cut_wall_to_box turns the distances into signed wall values in place, and
 * _field_image hands a copy to the VTK filters. The extracted triangles come back through
 * mesh_from_polydata, are turned to positive volume, repaired where collapsed and then validated.
 * The order matters: repair needs the merged mesh, and the record's closed and manifold flags rest
 * on validation having passed.
 */
#include "vgr_app/solids/faceted_solid.hpp"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFeatureEdges.h>
#include <vtkFlyingEdges3D.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "vgr_app/solids/distance_field.hpp"
#include "vgr_app/solids/print_metrics.hpp"
#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_app/view/vtk_polydata.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {
namespace {

using vgr_v2::EPS;
using vgr_v2::Points;
using vgr_v2::TriangleMesh;

// An absolute length in model units, not scaled by the grid; repair moves corners by a distance
// tied to the spacing, which has to stay well above it.
constexpr double COLLAPSED_WIDTH = 1e-8;

void report(const vgr_v2::ProgressCallback& progress, int value) {
  if (progress) progress(value);
}

// Rounds the intervals up and adds one sample for the far end, so a grid fitted to the span is
// never coarser than asked. Span 10 at spacing 0.3 gives 34 intervals and 35 samples, an actual
// spacing of about 0.294. Short axes still get 16 samples.
std::array<std::int64_t, 3> dimensions_for(const std::array<double, 3>& spans, double spacing) {
  std::array<std::int64_t, 3> dimensions{};
  for (int axis = 0; axis < 3; ++axis) {
    dimensions[axis] = std::max<std::int64_t>(16, static_cast<std::int64_t>(std::ceil(spans[axis] / spacing)) + 1);
  }
  return dimensions;
}

// Multiplied as doubles, because a tiny spacing could overflow a 64-bit integer before the count
// is compared with the limit.
double product(const std::array<std::int64_t, 3>& d) {
  return static_cast<double>(d[0]) * static_cast<double>(d[1]) * static_cast<double>(d[2]);
}

// The shorter side of the smallest rectangle that encloses the triangle in
// its plane: the best rectangle has a side along one of the edges.
double enclosing_rectangle_width(const Eigen::RowVector3d& p0, const Eigen::RowVector3d& p1,
                                 const Eigen::RowVector3d& p2) {
  // Twice the area divided by an edge's length is the triangle's height over that edge, so one
  // cross product serves all three candidates. For corners (0,0), (4,0), (6,1) it is 4: the first
  // edge gives a 6 by 1 rectangle, the longest edge about 6.08 by 0.66, which has the smallest
  // area, so the result is 0.66.
  const double twice_area = (p1 - p0).cross(p2 - p0).norm();
  const Eigen::RowVector3d corners[3] = {p0, p1, p2};
  double best_area = std::numeric_limits<double>::infinity();
  double best_width = 0.0;
  for (int e = 0; e < 3; ++e) {
    const Eigen::RowVector3d along = corners[(e + 1) % 3] - corners[e];
    const double length = along.norm();
    // Skips zero-length edges, which have no direction, and also NaN lengths, since the comparison
    // is negated.
    if (!(length > 0.0)) continue;
    const Eigen::RowVector3d unit = along / length;
    // Both limits start at 0 because the corner the edge starts from projects to 0.
    double lo = 0.0, hi = 0.0;
    for (const auto& c : corners) {
      const double t = (c - corners[e]).dot(unit);
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    const double extent = hi - lo, height = twice_area / length;
    if (extent * height < best_area) {
      best_area = extent * height;
      best_width = std::min(extent, height);
    }
  }
  return best_width;  // 0 when all corners coincide
}

std::int64_t count_true(const std::vector<bool>& mask) { return std::count(mask.begin(), mask.end(), true); }

// Swapping two corner columns reverses the winding of each face, and with it the sign of the
// enclosed volume.
void reverse_faces(TriangleMesh& mesh) { mesh.faces.col(1).swap(mesh.faces.col(2)); }

double bounding_diagonal(const Points& points) {
  // The guard is needed because Eigen's minimum and maximum are not defined on an empty matrix.
  if (points.rows() == 0) return 0.0;
  return (points.colwise().maxCoeff() - points.colwise().minCoeff()).norm();
}

// The mesh of the triangles of VTK polygon data, points as doubles.
TriangleMesh mesh_from_polydata(vtkPolyData* polydata) {
  vtkPoints* points = polydata->GetPoints();
  // Polygon data without a point object is read as having no vertices.
  const vtkIdType point_count = points ? points->GetNumberOfPoints() : 0;
  Points vertices(point_count, 3);
  for (vtkIdType i = 0; i < point_count; ++i) {
    double p[3];
    points->GetPoint(i, p);
    vertices.row(i) << p[0], p[1], p[2];
  }
  vtkCellArray* polys = polydata->GetPolys();
  std::vector<std::array<std::int64_t, 3>> triangles;
  triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
  vtkIdType size = 0;
  const vtkIdType* ids = nullptr;
  for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
    // Cells of another size are dropped, so the caller runs a triangle filter first.
    if (size == 3) triangles.push_back({ids[0], ids[1], ids[2]});
  }
  vgr_v2::Indices faces(static_cast<Eigen::Index>(triangles.size()), 3);
  for (std::size_t f = 0; f < triangles.size(); ++f) {
    faces.row(static_cast<Eigen::Index>(f)) << triangles[f][0], triangles[f][1], triangles[f][2];
  }
  return TriangleMesh(std::move(vertices), std::move(faces));
}

// Edges used by one face or by more than two, as vtkFeatureEdges counts them.
std::int64_t bad_edge_count(const TriangleMesh& mesh) {
  auto features = vtkSmartPointer<vtkFeatureEdges>::New();
  features->SetInputData(_surface_polydata(mesh));
  features->BoundaryEdgesOn();
  features->NonManifoldEdgesOn();
  features->FeatureEdgesOff();
  features->ManifoldEdgesOff();
  features->Update();
  return features->GetOutput()->GetNumberOfCells();
}

// Fractional coordinate k of every grid point is x Minv(0,k) + y Minv(1,k) +
// z Minv(2,k); the wall value is raised to the signed distance outside the
// crop planes of each axis.
void cut_wall_to_box(float* values, const DistanceGrid& grid, double half, const vgr_v2::CellMatrix& cell_matrix,
                     const std::array<double, 3>& lower, const std::array<double, 3>& upper) {
  // Column k of the inverse is the gradient of fractional coordinate k, so dividing a fractional
  // offset by that column's length gives a true distance to the crop plane, also in skewed cells.
  // In a cubic cell of edge 10 the length is 0.1, and f = 1.05 against an upper bound of 1 gives
  // 0.05 / 0.1 = 0.5. The cell matrix must be invertible.
  const Eigen::Matrix3d inverse = cell_matrix.inverse();
  double norms[3];
  for (int k = 0; k < 3; ++k) norms[k] = inverse.col(k).norm();
  const std::int64_t nx = grid.dimensions[0], ny = grid.dimensions[1], nz = grid.dimensions[2];
  for (std::int64_t z = 0; z < nz; ++z) {
    const double pz = grid.origin[2] + static_cast<double>(z) * grid.spacing[2];
    for (std::int64_t y = 0; y < ny; ++y) {
      const double py = grid.origin[1] + static_cast<double>(y) * grid.spacing[1];
      float* row = values + (z * ny + y) * nx;
      for (std::int64_t x = 0; x < nx; ++x) {
        const double px = grid.origin[0] + static_cast<double>(x) * grid.spacing[0];
        // Negative inside the wall, zero on its surface. The maximum taken below intersects the
        // wall with the six half-spaces, so a sample stays negative only if it is inside all of
        // them, and the cut faces become part of the same zero surface.
        double value = static_cast<double>(row[x]) - half;
        for (int k = 0; k < 3; ++k) {
          const double f = px * inverse(0, k) + py * inverse(1, k) + pz * inverse(2, k);
          value = std::max({value, (lower[k] - f) / norms[k], (f - upper[k]) / norms[k]});
        }
        row[x] = static_cast<float>(value);
      }
    }
  }
}

}  // namespace

// The values must hold exactly one float per grid sample. They are copied, so the caller may
// release its vector once the image exists.
vtkSmartPointer<vtkImageData> _field_image(const DistanceGrid& grid, const std::vector<float>& values) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(static_cast<int>(grid.dimensions[0]), static_cast<int>(grid.dimensions[1]),
                       static_cast<int>(grid.dimensions[2]));
  image->SetOrigin(grid.origin.data());
  image->SetSpacing(grid.spacing.data());
  auto scalars = vtkSmartPointer<vtkFloatArray>::New();
  scalars->SetNumberOfValues(static_cast<vtkIdType>(values.size()));
  std::memcpy(scalars->GetPointer(0), values.data(), values.size() * sizeof(float));
  image->GetPointData()->SetScalars(scalars);
  return image;
}

// Sizes the grid in two stages: first from the thickness alone, then coarser if the sample count
// exceeds the limit, and rejects the result if the wall is no longer resolved.
FacetedGrid _faceted_grid(const TriangleMesh& mid_surface, double thickness_mm) {
  if (!std::isfinite(thickness_mm) || thickness_mm <= 0.0) {
    throw std::invalid_argument("Thickness must be a positive finite value.");
  }
  if (mid_surface.empty() || mid_surface.vertex_count() == 0) {
    throw std::invalid_argument("The current surface does not contain any triangles.");
  }
  FacetedGrid grid;
  const double half = thickness_mm / 2.0;
  const double desired = thickness_mm / SAMPLES_ACROSS_THICKNESS;
  // The wall ends at half from the surface, so 2.5 desired spacings of margin remain outside it.
  // The outermost samples are then positive and the contour closes inside the grid instead of
  // being cut open at its border.
  grid.padding = half + 2.5 * desired;
  const Eigen::RowVector3d lo = mid_surface.vertices.colwise().minCoeff();
  const Eigen::RowVector3d hi = mid_surface.vertices.colwise().maxCoeff();
  std::array<double, 3> spans{};
  for (int axis = 0; axis < 3; ++axis) {
    grid.lower[axis] = lo(axis) - grid.padding;
    grid.upper[axis] = hi(axis) + grid.padding;
    spans[axis] = grid.upper[axis] - grid.lower[axis];
  }
  // Has to come before the dimensions are computed, since converting a non-finite value to an
  // integer is undefined.
  if (!std::isfinite(spans[0] + spans[1] + spans[2])) {
    throw std::invalid_argument("The current surface has non-finite vertex coordinates.");
  }
  double spacing = desired;
  auto dimensions = dimensions_for(spans, spacing);
  const double limit = static_cast<double>(MAX_VOXELS);
  if (product(dimensions) > limit) {
    // Samples grow with the inverse cube of the spacing: a count 8 times over the limit doubles
    // the spacing.
    spacing *= std::cbrt(product(dimensions) / limit);
    dimensions = dimensions_for(spans, spacing);
    // Rounding up, the extra end sample and the minimum of 16 can leave the count slightly too
    // high, so the spacing grows by 1% until it fits. The loop ends only if MAX_VOXELS is at least
    // 16 cubed, 4096.
    while (product(dimensions) > limit) {
      spacing *= 1.01;
      dimensions = dimensions_for(spans, spacing);
    }
  }
  // Thickness 1 with the spacing grown to 0.6 spans only 1.67 samples and is refused. Passing also
  // means the spacing is at most half the thickness.
  if (thickness_mm / spacing < 2.0) {
    throw std::invalid_argument(
        "The requested thickness is too small for the current model size. Increase the thickness or reduce the "
        "A/B/C translation counts.");
  }
  grid.spacing = spacing;
  grid.dimensions = dimensions;
  return grid;
}

std::vector<bool> _collapsed_triangle_mask(const TriangleMesh& mesh) {
  std::vector<bool> mask(static_cast<std::size_t>(mesh.face_count()));
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    const double width = enclosing_rectangle_width(mesh.vertices.row(mesh.faces(f, 0)),
                                                   mesh.vertices.row(mesh.faces(f, 1)),
                                                   mesh.vertices.row(mesh.faces(f, 2)));
    // Written as a negated comparison so that a NaN width counts as collapsed.
    mask[static_cast<std::size_t>(f)] = !(width >= COLLAPSED_WIDTH);
  }
  return mask;
}

std::int64_t _repair_collapsed_triangles(TriangleMesh& mesh, double spacing, const vgr_v2::CellMatrix& cell_matrix,
                                         const std::array<double, 3>& fractional_lower,
                                         const std::array<double, 3>& fractional_upper) {
  // The mask is taken once, on the mesh as it came in, so the returned count refers to that state
  // and triangles flattened by a later move are left for validation to catch.
  const std::vector<bool> collapsed = _collapsed_triangle_mask(mesh);
  const std::int64_t count = count_true(collapsed);
  if (count == 0) return 0;
  Points directions = vgr_v2::vertex_normals(mesh);  // fixed before any vertex moves
  // Proportional to the grid, with a floor that keeps the move from vanishing in rounding on large
  // models. Spacing 0.1 and diagonal 100 give max(1e-5, 1e-7) = 1e-5.
  const double distance = std::max(spacing * 1e-4, 1e-9 * bounding_diagonal(mesh.vertices));
  const Eigen::Matrix3d inverse = cell_matrix.inverse();
  // Points are row vectors, so multiplying by the inverse cell matrix gives fractional
  // coordinates. The 1e-9 slack accepts vertices lying on a crop plane; NaN coordinates count as
  // outside.
  auto inside_box = [&](const Eigen::RowVector3d& p) {
    const Eigen::RowVector3d f = p * inverse;
    for (int k = 0; k < 3; ++k) {
      if (!(f(k) >= fractional_lower[k] - 1e-9 && f(k) <= fractional_upper[k] + 1e-9)) return false;
    }
    return true;
  };
  for (Eigen::Index face = 0; face < mesh.faces.rows(); ++face) {
    if (!collapsed[static_cast<std::size_t>(face)]) continue;
    std::int64_t corner[3];
    Eigen::RowVector3d p[3];
    for (int c = 0; c < 3; ++c) {
      corner[c] = mesh.faces(face, c);
      p[c] = mesh.vertices.row(corner[c]);
    }
    // Entry c is the length of the edge facing corner c. The corner facing the longest edge is the
    // one to move, as it lies between the other two. Corners at 0, 10 and 4 on a line give 6, 4
    // and 10, so the third moves.
    const double opposite[3] = {(p[1] - p[2]).norm(), (p[2] - p[0]).norm(), (p[0] - p[1]).norm()};
    int moved = 0;
    for (int c = 1; c < 3; ++c) {
      if (opposite[c] > opposite[moved]) moved = c;
    }
    const int first = moved == 0 ? 1 : 0;
    const int second = moved == 2 ? 1 : 2;
    Eigen::RowVector3d line = p[second] - p[first];
    const double line_length = line.norm();
    // This is the longest edge, so failing here means all three corners practically coincide and
    // there is no line to move away from.
    if (!(line_length > EPS)) throw std::runtime_error("Could not repair a collapsed shell triangle.");
    line /= line_length;
    const std::int64_t vertex = corner[moved];
    Eigen::RowVector3d direction = directions.row(vertex);
    // Only the part of the normal perpendicular to the line widens the triangle. The projected
    // direction is stored back, so a later collapsed triangle that moves the same vertex starts
    // from it.
    direction -= direction.dot(line) * line;
    directions.row(vertex) = direction;
    // The normal was zero or ran along the line. Crossing the line with the axis on which it has
    // its smallest component gives a perpendicular that cannot vanish.
    if (!(direction.norm() > 1e-10)) {
      Eigen::Index smallest = 0;
      line.cwiseAbs().minCoeff(&smallest);
      direction = line.cross(Eigen::RowVector3d::Unit(3, smallest));
    }
    direction.normalize();
    const Eigen::RowVector3d position = mesh.vertices.row(vertex);
    const Eigen::RowVector3d plus = position + distance * direction;
    const Eigen::RowVector3d minus = position - distance * direction;
    // Either side of the line repairs the triangle, so the opposite one is tried when the first
    // would leave the crop box.
    if (inside_box(plus)) {
      mesh.vertices.row(vertex) = plus;
    } else if (inside_box(minus)) {
      mesh.vertices.row(vertex) = minus;
    } else {
      // Both sides leave the box, as can happen for a vertex on its boundary. The crop planes the
      // vertex lies on, within a small tolerance, each add an inward fractional step, and the sum
      // becomes Cartesian through the cell matrix. A vertex on no plane, or one whose inward
      // direction runs along the line, ends in the exception below.
      const Eigen::RowVector3d f = position * inverse;
      Eigen::RowVector3d inward = Eigen::RowVector3d::Zero();
      for (int k = 0; k < 3; ++k) {
        if (std::abs(f(k) - fractional_lower[k]) <= 1e-5 + 1e-5 * std::abs(fractional_lower[k])) {
          inward(k) = 1.0;
        } else if (std::abs(f(k) - fractional_upper[k]) <= 1e-5 + 1e-5 * std::abs(fractional_upper[k])) {
          inward(k) = -1.0;
        }
      }
      Eigen::RowVector3d cartesian = inward * cell_matrix;
      cartesian -= cartesian.dot(line) * line;
      const double length = cartesian.norm();
      if (!(length > 1e-10)) throw std::runtime_error("Could not repair a boundary shell triangle.");
      mesh.vertices.row(vertex) = position + distance * (cartesian / length);
    }
  }
  // Moving vertices can change the sign of a very small volume, and validation accepts only a
  // positive one.
  if (vgr_v2::signed_volume(mesh) < 0.0) reverse_faces(mesh);
  return count;
}

void _validate_faceted_shell(const TriangleMesh& mesh) {
  // The edge and triangle counts are taken before the verdict because the error message reports
  // them; the minimum area is worked out only on failure.
  const std::int64_t bad_edges = bad_edge_count(mesh);
  const std::int64_t degenerate = count_true(_collapsed_triangle_mask(mesh));
  const double volume = vgr_v2::signed_volume(mesh);
  const bool valid = bad_edges == 0 && degenerate == 0 && vgr_v2::is_watertight(mesh.faces) &&
                     vgr_v2::has_consistent_winding(mesh.faces) && std::isfinite(volume) && volume > EPS;
  if (valid) return;
  double minimum_area = std::numeric_limits<double>::infinity();
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    const Eigen::RowVector3d a = mesh.vertices.row(mesh.faces(f, 0));
    const Eigen::RowVector3d b = mesh.vertices.row(mesh.faces(f, 1));
    const Eigen::RowVector3d c = mesh.vertices.row(mesh.faces(f, 2));
    minimum_area = std::min(minimum_area, 0.5 * (b - a).cross(c - a).norm());
  }
  // Without faces the minimum would still be infinity, so the message reports 0.
  if (mesh.faces.rows() == 0) minimum_area = 0.0;
  throw std::runtime_error("Thickness generation produced an invalid shell (" + std::to_string(bad_edges) +
                           " boundary or non-manifold edges; " + std::to_string(degenerate) +
                           " degenerate triangles; minimum area " + vgr_v2::format_general(minimum_area, 9) + ").");
}

// Input that cannot give a solid ends in std::invalid_argument, a shell that cannot be repaired or
// validated in std::runtime_error. Cancellation is also asked after the field and after the
// contour, so a single VTK run is not interrupted.
std::pair<TriangleMesh, vgr_v2::Record> generate_faceted_solid(const TriangleMesh& mid_surface, double thickness_mm,
                                                               const vgr_v2::CellMatrix& cell_matrix,
                                                               const std::array<double, 3>& fractional_lower,
                                                               const std::array<double, 3>& fractional_upper,
                                                               const vgr_v2::ProgressCallback& progress_callback,
                                                               const vgr_v2::CancellationQuery& cancelled) {
  const auto started = std::chrono::steady_clock::now();
  const FacetedGrid sizing = _faceted_grid(mid_surface, thickness_mm);
  const double half = thickness_mm / 2.0;
  const double spacing = sizing.spacing;

  DistanceGrid grid;
  grid.dimensions = sizing.dimensions;
  // Uses the fitted spacing of each axis rather than the sizing one, so the last sample falls on
  // the upper bound of the padded box.
  for (int axis = 0; axis < 3; ++axis) {
    grid.origin[axis] = sizing.lower[axis];
    grid.spacing[axis] = sizing.axis_spacing(axis);
  }
  // The field reaches half + spacing from the surface, so the iso-surface at
  // half always has a sample beyond it; farther samples hold the cap.
  std::vector<float> field = unsigned_distance_field(mid_surface, grid, half + spacing, half + 2.0 * spacing, 0,
                                                     cancelled);
  report(progress_callback, 65);
  vgr_v2::throw_if_interrupted(cancelled);

  // Must run before the image copies the field. With thickness 2 and spacing 0.25, distances are
  // exact up to 1.25 and capped at 1.5; after subtracting 1 the wall surface is at 0 and capped
  // samples hold at least 0.5.
  cut_wall_to_box(field.data(), grid, half, cell_matrix, fractional_lower, fractional_upper);
  const vtkSmartPointer<vtkImageData> image = _field_image(grid, field);
  // Swapping with an empty vector really frees the memory, which clear() would not; the image
  // holds its own copy while the contour runs.
  std::vector<float>().swap(field);

  auto contour = vtkSmartPointer<vtkFlyingEdges3D>::New();
  contour->SetInputData(image);
  contour->SetValue(0, 0.0);
  contour->ComputeNormalsOff();
  contour->ComputeGradientsOff();
  auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
  triangles->SetInputConnection(contour->GetOutputPort());
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  clean->SetInputConnection(triangles->GetOutputPort());
  // Joins points that fall together within 1e-5 of the spacing, so neighbouring triangles share
  // vertices. By default vtkCleanPolyData turns triangles that lose a corner this way into lines
  // or points, which mesh_from_polydata does not read.
  clean->PointMergingOn();
  clean->ToleranceIsAbsoluteOn();
  clean->SetAbsoluteTolerance(spacing * 1e-5);
  clean->Update();
  report(progress_callback, 88);
  vgr_v2::throw_if_interrupted(cancelled);
  if (clean->GetOutput()->GetNumberOfCells() == 0) {
    throw std::invalid_argument("No solid was generated. Increase the thickness and try again.");
  }

  TriangleMesh solid = vgr_v2::remove_unreferenced_vertices(mesh_from_polydata(clean->GetOutput()));
  // Checked again because the cell count above also includes such lines and points.
  if (solid.empty()) throw std::invalid_argument("No solid was generated. Increase the thickness and try again.");
  if (vgr_v2::signed_volume(solid) < 0.0) reverse_faces(solid);

  const std::int64_t repaired =
      _repair_collapsed_triangles(solid, spacing, cell_matrix, fractional_lower, fractional_upper);
  _validate_faceted_shell(solid);

  std::int64_t component_count = 0;
  vgr_v2::edge_connected_components(solid.faces, solid.vertex_count(), &component_count);
  // Reports the coarsest actual axis spacing, which can differ from the sizing value.
  double grid_spacing = 0.0;
  for (int axis = 0; axis < 3; ++axis) grid_spacing = std::max(grid_spacing, grid.spacing[axis]);

  vgr_v2::Record info;
  info["method_key"] = std::string(FACETED_SOLID);
  info["method"] = "unsigned distance field with automatic sampling";
  info["thickness_mm"] = thickness_mm;
  info["grid_dimensions"] = {grid.dimensions[0], grid.dimensions[1], grid.dimensions[2]};
  info["grid_spacing_mm"] = grid_spacing;
  info["voxel_count"] = grid.sample_count();
  info["vertex_count"] = solid.vertex_count();
  info["triangle_count"] = solid.face_count();
  const double volume = std::abs(vgr_v2::signed_volume(solid));
  info["volume_mm3"] = volume;
  info["component_count"] = component_count;
  // These three are constants because _validate_faceted_shell has thrown otherwise; they hold only
  // while that call comes first and the mesh is not changed after it.
  info["watertight"] = true;
  info["manifold"] = true;
  info["winding_consistent"] = true;
  info["repaired_degenerate_triangles"] = repaired;
  info["elapsed_seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  append_print_metrics(info, volume, vgr_v2::surface_area(solid),
                       window_volume_mm3(cell_matrix, fractional_lower, fractional_upper));
  report(progress_callback, 100);
  return {std::move(solid), std::move(info)};
}

}  // namespace vgr_app
