#pragma once
// The program's names and version (defined in app_core_info.cpp and
// app_gui_info.cpp). Organisation and application name locate the settings.
namespace vgr_app {

extern const char* const APP_VERSION;
extern const char* const APPLICATION_NAME;
extern const char* const ORGANIZATION_NAME;

}  // namespace vgr_app
