#include "vgr_app/solids/solid_methods.hpp"

#include <limits>
#include <stdexcept>
#include <string>

#include "vgr_v2/number_format.hpp"

namespace vgr_app {

void check_mid_surface_size(std::int64_t face_count, std::int64_t source_copy_count) {
  // The product saturates instead of overflowing: a saturated count is far
  // beyond the limit either way.
  std::int64_t potential = 0;
  if (__builtin_mul_overflow(face_count, source_copy_count, &potential)) {
    potential = std::numeric_limits<std::int64_t>::max();
  }
  if (potential > MAX_MID_SURFACE_TRIANGLES) {
    throw std::invalid_argument("The translated surface is too large for thickness generation (" +
                                vgr_v2::format_count(potential) +
                                " potential triangles). Reduce one or more A/B/C translation counts.");
  }
}

}  // namespace vgr_app
