#pragma once
// The subcommands of vugra3d-engine that run the application's algorithms
// (solids, CAD, formula). Each lives in its own file pair in this folder and
// is listed once in `core_commands()` (core_commands.cpp); main.cpp appends
// them to the engine's own commands.
#include <vector>

#include "tools/engine/commands.hpp"

namespace vgr_tools {

const std::vector<Command>& core_commands();

}  // namespace vgr_tools
