// The application core library's version string, from the project's version.
#include "vgr_app/version.hpp"

namespace vgr_app {
extern const char* const APP_VERSION;
const char* const APP_VERSION = VGR_VERSION;
}  // namespace vgr_app
