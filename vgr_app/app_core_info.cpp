// The application core library's version string.
namespace vgr_app {
extern const char* const APP_VERSION;
const char* const APP_VERSION = "0.1.0";
}  // namespace vgr_app
