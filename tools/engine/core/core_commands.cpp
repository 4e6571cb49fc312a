#include "tools/engine/core/core_commands.hpp"

namespace vgr_tools {

const std::vector<Command>& core_commands() {
  static const std::vector<Command> commands{
  };
  return commands;
}

}  // namespace vgr_tools
