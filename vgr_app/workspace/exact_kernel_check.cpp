// CGAL's part of the installation check, compiled with CGAL's flags and kept
// apart from the Qt, VTK and OpenCASCADE headers.
#include <gmp.h>
#include <mpfr.h>

#include <CGAL/version.h>

#include "vgr_app/workspace/runtime_components.hpp"

namespace vgr_app {

bool _cgal_available() {
  // GMP and MPFR are shared libraries resolved when the program starts; their
  // version texts come from the loaded libraries themselves.
  return CGAL_VERSION_NR > 0 && gmp_version != nullptr && gmp_version[0] != '\0' && mpfr_get_version() != nullptr;
}

}  // namespace vgr_app
