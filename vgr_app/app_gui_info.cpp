// The application's display name, shared by the windows and the start-up.
namespace vgr_app {
extern const char* const APPLICATION_NAME;
extern const char* const ORGANIZATION_NAME;
const char* const APPLICATION_NAME = "Vugra 3D";
const char* const ORGANIZATION_NAME = "Vugra3D";
}  // namespace vgr_app
