// OpenCASCADE's part of the installation check, kept apart from the Qt and
// VTK headers.
#include <STEPControl_Controller.hxx>

#include "vgr_app/workspace/runtime_components.hpp"

namespace vgr_app {

bool _opencascade_available() { return STEPControl_Controller::Init(); }

}  // namespace vgr_app
