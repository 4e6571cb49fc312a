#pragma once
// The boundaries of a patch atlas as vertex chains: every interface between
// two patches and every free border of the midsurface, the free borders cut
// where they pass from one plane of the cell window to another, so that the
// window's sharp corners stay explicit vertices.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// (a, b) with a < b for the interface of patches a and b; (-1, p) for a free
// border of patch p.
using ChainKey = std::pair<std::int64_t, std::int64_t>;

struct Chain {
  ChainKey key;
  std::vector<std::int64_t> vertices;  // at least two; a closed loop repeats its first vertex at the end

  bool is_free_border() const { return key.first < 0; }
  bool is_closed() const { return vertices.size() > 2 && vertices.front() == vertices.back(); }
};

struct SplitChains {
  std::vector<Chain> chains;
  // cell_boundary_segment_count, cell_boundary_corner_count,
  // cell_boundary_unsplit_count.
  vgr_v2::Record statistics;
};

// The chains of an open midsurface atlas, pair keys in order of first
// appearance. Throws std::runtime_error when an edge is used by more than two
// triangles.
std::vector<Chain> _surface_interface_chains(const vgr_v2::Indices& faces, const vgr_v2::IndexVector& patch_ids);

// Cuts the free borders at the window's corners. `vertices` are Cartesian;
// the bounds are fractional per axis (no window when either is absent: the
// chains pass unchanged); `tolerance` is the Cartesian fit tolerance.
SplitChains _split_cell_boundary_chains(const std::vector<Chain>& chains, const vgr_v2::Points& vertices,
                                        const vgr_v2::CellMatrix& cell_matrix,
                                        const std::optional<FractionalBound>& fractional_lower,
                                        const std::optional<FractionalBound>& fractional_upper, double tolerance);

}  // namespace vgr_app
