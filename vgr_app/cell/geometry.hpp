#pragma once
// Display and materialisation geometry of the periodic arrangement: meshes
// rebuilt in an edited cell, the grouped and clipped copies the view draws as
// instances, and the single welded mesh that solids are built on. All
// cropping happens in fractional coordinates against a fixed output box.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vgr_v2/centered_source.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

using vgr_v2::centered_source_mesh;

using FractionalBound = std::array<double, 3>;
// The centred reference cell, the fractional box of the engine's one-cell
// meshes.
inline constexpr FractionalBound CELL_LOWER{-0.5, -0.5, -0.5};
inline constexpr FractionalBound CELL_UPPER{0.5, 0.5, 0.5};
// Fraction of the work done, 0 to 1; empty means no progress.
using FractionCallback = std::function<void(double)>;

// One distinct mesh of the preview and the Cartesian origins at which the
// view draws it. `mesh` is the caller's input mesh itself when the group
// needed no clipping; it must not be changed then.
struct PeriodicPreviewGroup {
  std::shared_ptr<const vgr_v2::TriangleMesh> mesh;
  vgr_v2::Points origins;
  std::optional<vgr_v2::Vector> values;  // per vertex of `mesh`, when values were given
  bool clipped = false;
};

// Element-wise |x - y| <= 1e-8 + 1e-5 |y|, y taken from `reference`: an
// edited cell that only rounding separates from the file's is the file's.
bool cell_matrices_approximately_equal(const vgr_v2::CellMatrix& value, const vgr_v2::CellMatrix& reference);

// The mesh's vertices times the inverse cell matrix.
vgr_v2::Points fractional_vertices(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix);

// The fractional points times the cell matrix with the given faces, unprocessed.
vgr_v2::TriangleMesh mesh_from_fractional(const vgr_v2::Points& fractional, const vgr_v2::Indices& faces,
                                          const vgr_v2::CellMatrix& cell_matrix);

// Copies of `mesh` at the Cartesian origins cropped to the fractional box,
// grouped so that copies wholly inside share the unclipped input and every
// distinct cut has one clipped variant. With values (one per vertex), each
// group carries its own values.
std::vector<PeriodicPreviewGroup> periodic_preview_groups(const std::shared_ptr<const vgr_v2::TriangleMesh>& mesh,
                                                          const vgr_v2::Points& cartesian_origins,
                                                          const vgr_v2::CellMatrix& cell_matrix,
                                                          const FractionalBound& fractional_lower,
                                                          const FractionalBound& fractional_upper,
                                                          const vgr_v2::Vector* vertex_values = nullptr);

// The whole arrangement as one mesh: every copy at its fractional origin,
// clipped to the box and cleaned, seams between neighbours welded.
vgr_v2::TriangleMesh materialize_periodic_mesh(const vgr_v2::TriangleMesh& mesh,
                                               const vgr_v2::Points& fractional_origins,
                                               const vgr_v2::CellMatrix& cell_matrix,
                                               const FractionalBound& fractional_lower,
                                               const FractionalBound& fractional_upper,
                                               const FractionCallback& progress_callback = {});

}  // namespace vgr_app
