#include "tools/engine/core/core_commands.hpp"

#include "tools/engine/core/patches_command.hpp"

namespace vgr_tools {

const std::vector<Command>& core_commands() {
  static const std::vector<Command> commands{
      {"patches", "FILE [--structure N] [--json]",
       "smooth structure N of the file (1-based, default 1), build the ring patch atlas of its centred-cell "
       "midsurface with its boundary chains and fitted boundary edges, and print a summary: patch count, chains by "
       "kind, cell-boundary statistics, largest and smallest patch, fitted edges and their largest deviation from "
       "their chains; with --json as one JSON object",
       run_patches},
  };
  return commands;
}

}  // namespace vgr_tools
