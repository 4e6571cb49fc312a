#pragma once
// Engine internals of TPS: the ring triangulation.
#include <vector>

#include "vgr_v2/types.hpp"

namespace vgr_v2 {

// Fans every ring around an added centre vertex and orients the rings
// consistently; vertices equal as doubles are shared.
struct RingTriangulation {
  Points fractional_vertices;
  Indices periodic_facets;
  Indices facets;
  IndexVector periodic_face_regions;
};
// The rings are taken by value and released once their vertices are
// numbered.
RingTriangulation _triangulate_rings(std::vector<Points> ring_vertices);

}  // namespace vgr_v2
