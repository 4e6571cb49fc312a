#pragma once
// Engine internals of the periodic mesh: canonical fractional keys, edge
// descriptors and the topology summary of a surface.
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_v2 {

inline constexpr int _FRACTIONAL_DECIMALS = 7;

struct CanonicalFractional {
  Points masters;       // distinct 7-decimal keys, ascending lexicographic
  IndexVector index;    // per input point, its master
  Indices shifts;       // per input point, round(point - master)
};
CanonicalFractional _canonical_fractional(const Points& fractional);

// Per occurrence 3 f + slot, the periodic edge descriptor (3F x 5).
EdgeDescriptors _edge_descriptors(const Indices& faces, const FaceShifts& face_shifts);

// The periodic edges not used by exactly two faces of `mesh` read as a
// periodic mesh (from_mesh with `cell_matrix`), counted without building it.
std::int64_t _unmatched_periodic_edge_count(const TriangleMesh& mesh, const CellMatrix& cell_matrix);

// genus, euler_characteristic, connected_components, periodic_manifold,
// vertices, edges, faces.
Record _periodic_topology_info(const TPS& surface);

}  // namespace vgr_v2
