#pragma once
// Cutting periodic and tiled meshes to an output box in fractional coordinates.
#include "vgr_v2/types.hpp"

namespace vgr_v2 {

inline constexpr int _OUTPUT_FRACTIONAL_DECIMALS = 5;
inline constexpr double _OUTPUT_CELL_LOWER = -0.5;
inline constexpr double _OUTPUT_CELL_UPPER = 0.5;
inline constexpr double _CLIP_TOLERANCE = 64.0 * EPS;  // 1.4210854715202004e-14
inline constexpr double _MERGE_TOLERANCE = 1.5e-5;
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
// (keep_greater) or <= boundary.
IndexedMesh _clip_indexed_mesh_axis(const Points& vertices, const Indices& faces, int axis, double boundary,
                                    bool keep_greater);
// Rounds, pairs the seams, merges and removes degenerate and repeated faces.
IndexedMesh _clean_fractional_mesh(const Points& vertices, const Indices& faces, const CellMatrix& cell_matrix);
// Keeps one of the faces that are lattice translates of each other.
IndexedMesh _deduplicate_periodic_face_images(const Points& vertices, const Indices& faces);
// Consistent winding across shared edges.
Indices _orient_indexed_faces(const Indices& faces);

}  // namespace vgr_v2
