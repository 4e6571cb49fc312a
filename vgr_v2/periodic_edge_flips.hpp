#pragma once
// Delaunay edge flips on a periodic mesh: the diagonal of two neighbouring
// faces of the same patch is turned when the angles facing it sum to more
// than pi, keeping masters, edge count and face count (so the topology).
#include <cstdint>

#include "vgr_v2/periodic_mesh.hpp"

namespace vgr_v2 {

struct EdgeFlipResult {
  std::int64_t flips = 0;
  // Change of the volume behind the faces (the side their normals point away from).
  double volume_change = 0.0;
  // Change of the total area (never positive).
  double area_change = 0.0;
};

// Flips, in up to `max_passes` passes over the edges (ascending periodic edge
// order, at most one flip per face and pass), every edge between two
// consistently wound faces of the same patch label whose opposite angles sum
// to more than pi, unless the flip would raise the area, fold the pair over,
// leave a face without area or create an edge that exists already. The new
// faces keep the patch label; corner shifts are written in the first face's
// lattice frame.
EdgeFlipResult flip_edges_to_delaunay(PeriodicMesh& mesh, int max_passes = 4);

}  // namespace vgr_v2
