#pragma once
// PeriodicMesh: one cell of a triply periodic triangle mesh, master vertices
// in fractional coordinates plus a lattice shift per face corner.
#include <optional>

#include "vgr_v2/cell_cut.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_v2 {

class TPS;

// Rows (lo, hi, dx, dy, dz).
using EdgeDescriptors = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 5, Eigen::RowMajor>;
using IndexPairs = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 2, Eigen::RowMajor>;

// The periodic edge topology; computed once per connectivity and reused while
// only positions change.
struct Topology {
  EdgeDescriptors edge_descriptors;  // E x 5, ascending lexicographic; id = row
  Indices face_edge_ids;             // F x 3, slots (0,1), (1,2), (2,0)
  IndexVector edge_counts;           // E
  IndexVector first_occurrences;     // E, smallest 3 f + slot
  IndexVector manifold_edge_ids;     // edges of count 2, ascending
  IndexPairs adjacency;              // per manifold edge: face of 1st and 2nd occurrence
};

struct RefinementResult {
  std::int64_t marked_faces = 0;
  std::int64_t split_edges = 0;
};

class PeriodicMesh {
 public:
  PeriodicMesh(Points master_vertices, Indices faces, FaceShifts face_shifts, const CellMatrix& cell_matrix,
               std::optional<IndexVector> face_regions = std::nullopt);

  // From a surface's ring data (fractional_vertices, periodic_facets, regions)
  // with its own cell or with `cell_matrix` in place of `ocs`.
  static PeriodicMesh from_surface(const TPS& surface);
  static PeriodicMesh from_surface(const TPS& surface, const CellMatrix& cell_matrix);
  // From any Cartesian triangle mesh; no regions.
  static PeriodicMesh from_mesh(const TriangleMesh& mesh, const CellMatrix& cell_matrix);

  PeriodicMesh copy() const { return *this; }

  // F x 9 corner positions: Cartesian, or fractional (master + shift).
  FaceTriangles triangles() const;
  FaceTriangles fractional_triangles() const;

  Topology topology() const;
  // In-place refinement of the marked faces (all faces when absent); a marked
  // index outside the faces throws std::out_of_range before anything changes.
  RefinementResult refine(const std::optional<std::vector<std::int64_t>>& marked_faces = std::nullopt);

  // Every face at its stored image, as one Cartesian mesh.
  TriangleMesh to_uncut_mesh() const;
  // The surface cut to the centred output cell [-0.5, 0.5]^3. A surface whose
  // faces would need more than `max_image_faces` lattice images fails with
  // OutputLimitError before any of them is built.
  TriangleMesh to_cell_mesh(std::int64_t max_image_faces = MAX_CELL_IMAGE_FACES) const;

  std::int64_t face_count() const { return faces.rows(); }
  std::int64_t master_count() const { return master_vertices.rows(); }

  Points master_vertices;
  Indices faces;
  FaceShifts face_shifts;
  std::optional<IndexVector> face_regions;
  CellMatrix cell_matrix;
  CellMatrix inverse_cell_matrix;
};

}  // namespace vgr_v2
