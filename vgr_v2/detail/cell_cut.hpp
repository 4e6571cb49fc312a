#pragma once
// Engine internals of the cut to the centred cell: its constants and steps.
#include "vgr_v2/cell_cut.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_v2 {

class PeriodicMesh;

inline constexpr int _OUTPUT_FRACTIONAL_DECIMALS = 5;
inline constexpr double _OUTPUT_CELL_LOWER = -0.5;
inline constexpr double _OUTPUT_CELL_UPPER = 0.5;
inline constexpr double _CLIP_TOLERANCE = 64.0 * EPS;  // 1.4210854715202004e-14
inline constexpr double _MERGE_TOLERANCE = 1.5e-5;
// The cleaning drops faces whose doubled Cartesian area is not above this
// factor times s^2, s = max(1, largest singular value of the cell matrix).
inline constexpr double _FLAT_FACE_DOUBLED_AREA_FACTOR = 256.0 * EPS;

// The steps behind clip_indexed_mesh_axis and clean_fractional_mesh.
IndexedMesh _clip_indexed_mesh_axis(const Points& vertices, const Indices& faces, int axis, double boundary,
                                    bool keep_greater);
IndexedMesh _clean_fractional_mesh(const Points& vertices, const Indices& faces, const CellMatrix& cell_matrix);
// Keeps one of the faces that are lattice translates of each other.
IndexedMesh _deduplicate_periodic_face_images(const Points& vertices, const Indices& faces);
// Consistent winding across shared edges.
Indices _orient_indexed_faces(const Indices& faces);
// The same, also telling whether the result's winding is consistent (what
// has_consistent_winding would say of it: false only where the walk met a
// conflict of non-orientable input).
Indices _orient_indexed_faces(const Indices& faces, bool& consistent_after);

// PeriodicMesh::to_cell_mesh, also telling whether the cut's winding is
// consistent.
TriangleMesh _cut_to_cell(const PeriodicMesh& periodic, std::int64_t max_image_faces, bool& consistent_winding);

}  // namespace vgr_v2
