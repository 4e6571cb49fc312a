#pragma once
// The parts of a NURBS inversion as records: measured, ordered and selected
// by the volume balance.
#include <TopoDS_Shape.hxx>
#include <TopoDS_Solid.hxx>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace vgr_app {

// Parts up to this count are selected by trying every subset.
inline constexpr std::size_t MAX_EXHAUSTIVE_COMPONENTS = 18;

struct CadComponent {
  TopoDS_Solid solid;
  double volume_mm3 = 0.0;  // absolute
  double area_mm2 = 0.0;    // absolute
  std::array<double, 3> centre{};
  std::int64_t face_count = 0;
  std::int64_t b_spline_face_count = 0;
  std::int64_t exact_offset_face_count = 0;
  std::int64_t planar_face_count = 0;
};

// Records of the solids, in decreasing volume, then increasing centre x, y,
// z (values rounded to 12 decimals; stable).
std::vector<CadComponent> _cad_component_statistics(const std::vector<TopoDS_Solid>& solids);
// Orders records as above.
void _sort_components(std::vector<CadComponent>& records);

double _shape_volume(const TopoDS_Shape& shape);

// (kept, discarded): the subset whose volumes add up closest to the target,
// exhaustively up to 18 records, else by greedy removal; kept records keep
// their order. A single record is kept unchecked. Throws the balance message
// when the best subset misses by more than max(2 % of the target, 1e-5).
std::pair<std::vector<CadComponent>, std::vector<CadComponent>> _select_cut_components(
    const std::vector<CadComponent>& records, double target_volume);

}  // namespace vgr_app
