#include "tools/engine/core/core_commands.hpp"

#include "tools/engine/core/nurbs_command.hpp"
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
      {"nurbs", "FILE [--structure N] [--translation A,B,C] [--step OUT] [--json]",
       "smooth structure N of the file (1-based, default 1), fit the NURBS Surface of its centred-cell midsurface "
       "(one B-Spline face per ring patch, sewn into one open shell) and print its info record: patches, refinements, "
       "approximation error against the midsurface, preview size and times; --translation tiles it over A x B x C "
       "cells centred on the origin, trimmed to their box; --step writes the open surface to a STEP file and checks "
       "it by reading it back; with --json as one JSON object",
       run_nurbs},
  };
  return commands;
}

}  // namespace vgr_tools
