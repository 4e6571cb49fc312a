#pragma once
// Cutting periodic and tiled meshes to an output box in fractional
// coordinates: the plane clipping and the cleaning that the application uses
// on its own for translated and tiled copies. The engine's internals of the
// cut are in vgr_v2/detail/cell_cut.hpp.
#include <cstdint>

#include "vgr_v2/types.hpp"

namespace vgr_v2 {

// Most face images the cut generates before clipping (five times the
// largest working mesh of the smoothing); a surface that would need more
// fails with OutputLimitError instead of exhausting time and memory.
inline constexpr std::int64_t MAX_CELL_IMAGE_FACES = 2'000'000;

// A plain indexed mesh, here always in fractional coordinates.
struct IndexedMesh {
  Points vertices;
  Indices faces;
};

// Keeps the part of the mesh where coordinate `axis` >= boundary
// (keep_greater) or <= boundary; crossing points are shared by the faces on
// both sides of an edge.
IndexedMesh clip_indexed_mesh_axis(const Points& vertices, const Indices& faces, int axis, double boundary,
                                   bool keep_greater);
// Rounds to the output decimals, pairs the seams on opposite cell faces,
// merges and removes degenerate, flat and repeated faces.
IndexedMesh clean_fractional_mesh(const Points& vertices, const Indices& faces, const CellMatrix& cell_matrix);

}  // namespace vgr_v2
