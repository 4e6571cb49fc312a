#pragma once
// The largest thickness at which Mesh Solidification still gives a valid
// closed solid: bracketed by doubling, then bisected, every probe a complete
// solidification. The limit offered is 95 % of the largest valid thickness.
#include <optional>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/documents/interrupted.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// The interruption of a search that a newer request superseded.
class ThicknessLimitSuperseded : public Interrupted {
 public:
  const char* what() const noexcept override { return "Thickness limit calculation was superseded."; }
};

struct SafeThicknessResult {
  std::optional<double> maximum_safe_mm;  // empty when no thickness is valid
  vgr_v2::Record info;
};

// Searches the limit of `mid_surface` (the surface materialised over the
// reference cell). Progress values are not monotonic; `cancelled` is asked
// before every probe and bisection round and stops the search with
// ThicknessLimitSuperseded. Only failures other than invalid probes
// (std::invalid_argument, std::runtime_error) propagate.
SafeThicknessResult maximum_safe_thickness(const vgr_v2::TriangleMesh& mid_surface,
                                           const vgr_v2::CellMatrix& cell_matrix,
                                           const FractionalBound& fractional_lower,
                                           const FractionalBound& fractional_upper,
                                           const vgr_v2::ProgressCallback& progress_callback = {},
                                           const CancellationQuery& cancelled = {});

// A third of the limit, cut down to its leading significant digit; 0 for a
// limit that is not finite and positive.
double _rounded_default_thickness(double maximum_safe_mm);

}  // namespace vgr_app
