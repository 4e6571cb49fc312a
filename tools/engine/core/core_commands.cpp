/*
 * Ties the names of the modelling subcommands to the functions that run them and to the help text
 * shown for them. The table is plain data: no argument is parsed here, and an entry's run function
 * receives the argument strings and the stream for its output. The synopsis and summary describe
 * options that the run functions parse for themselves, so a changed option, default or limit has
 * to be edited in both places or the help text goes out of step with the behaviour.
 */
#include "tools/engine/core/core_commands.hpp"

#include "tools/engine/core/formula_command.hpp"
#include "tools/engine/core/nurbs_command.hpp"
#include "tools/engine/core/patches_command.hpp"
#include "tools/engine/core/safe_thickness_command.hpp"
#include "tools/engine/core/solid_command.hpp"

namespace vgr_tools {

// Returns the one shared table by constant reference. It is built on the first call, and the
// language guarantees that this happens once even if several threads make that first call
// together.
const std::vector<Command>& core_commands() {
  // Entries are filled by position: name, synopsis, summary, run. The first three are all strings,
  // so swapping two of them still compiles and merely garbles the help. Adjacent literals are
  // joined with nothing in between, which is why a piece ending in the middle of a sentence
  // carries its own trailing space.
  static const std::vector<Command> commands{
      {"formula", "FILE [--structure N] [--quality compact|balanced|detailed] [--wl OUT] [--include-mesh] [--json]",
       "smooth structure N of the file (1-based, default 1), fit its periodic Fourier formula at the quality "
       "(default balanced) and print the model's report: orders, sample and coefficient counts, errors, normal "
       "alignment, verdict and time; --json prints one JSON object instead; --wl writes the Wolfram Language file, "
       "with the smoothed reference mesh when --include-mesh is given",
       run_formula},
      {"solid",
       "FILE [--structure N] (--thickness MM | --volume-fraction F) [--method mesh|faceted|nurbs] [--inversion] "
       "[--translation A,B,C] [--offset U,V,W] [--stl OUT] [--step OUT] [--3mf OUT] [--json]",
       "smooth structure N (1-based, default 1), materialise it over A x B x C output cells (each 1 to 100, default "
       "1,1,1) shifted by the fractional phase offset, and build the solid of the given total thickness in mm by "
       "the method (mesh: Mesh Solidification, --inversion subtracts it from the translated unit cell; faceted: "
       "Faceted Solid; nurbs: NURBS Surface + Solid, the symmetric CAD offset of the fitted NURBS Surface, "
       "--inversion subtracts it from the translated unit cell by an exact Boolean cut); print the generator's "
       "information record, with --json one JSON object with \"name\", \"smoothing_seconds\", \"info\", with --step "
       "\"step\", with --3mf \"3mf\" and for nurbs \"nurbs_recovery\" (shells sewn at a raised tolerance, closed by "
       "the volume maker, closed by ruled walls); --stl writes the solid (with --inversion all its parts) as binary STL; --step "
       "(faceted and nurbs) writes it as a verified faceted or NURBS STEP file, replacing OUT only after the written "
       "file was read back; --3mf (mesh only) writes it as a 3MF file in millimetres, one object, or with "
       "--inversion one object per part; --volume-fraction F (0 to 1, mesh only) searches instead the thickness "
       "within the safe range whose solid (with --inversion: whose inversion) fills the fraction F of the translated "
       "unit cell within 0.001, builds that solid and adds \"volume_fraction_search\" to the JSON",
       run_solid},
      {"safe-thickness", "FILE [--structure N] [--json]",
       "smooth structure N (1-based, default 1) and search the largest safe Mesh Solidification thickness on the "
       "reference cell; with --json print one JSON object with \"name\", \"maximum_safe_mm\" (null when none), "
       "\"default_thickness_mm\" and the search's \"info\"",
       run_safe_thickness},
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
  // The static table outlives the call, so the reference stays valid while the program runs; a
  // caller that wants to extend the list has to copy it first.
  return commands;
}

}  // namespace vgr_tools
