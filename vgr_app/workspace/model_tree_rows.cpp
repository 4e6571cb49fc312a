/*
 * Builds the model tree's content as nested plain rows in two stages. The later function gathers
 * the live document, the mode's results and the cell panel's state into one flat input, and the
 * earlier one turns that input alone into a root row with children. Measures stay in millimetres
 * in the input and are converted to the display unit only while text is composed. Optional values
 * decide which rows exist, so a missing solid or patch count leaves out its row instead of showing
 * zero.
 */
#include "vgr_app/workspace/model_tree_rows.hpp"

#include <cmath>

#include "vgr_app/cell/parameters.hpp"
#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {
namespace {

using vgr_v2::format_count;
using vgr_v2::format_general;

// A number and its unit joined by a no-break space (U+00A0), so that a
// narrow tree wraps the line elsewhere rather than between the two.
std::string with_unit(const std::string& number, const std::string& unit) { return number + "\u00A0" + unit; }

// The tooltip copies the text before the text is moved into the result; the other way round it
// would copy a moved-from string. The default index of -1 marks a row that stands for no structure
// or solid part.
ModelTreeRow row(std::string text, std::string kind, std::string icon, int index = -1) {
  ModelTreeRow result;
  result.tooltip = text;
  result.text = std::move(text);
  result.kind = std::move(kind);
  result.icon = std::move(icon);
  result.index = index;
  return result;
}

void set_reset(ModelTreeRow& target_row, const char* target, const char* tooltip, bool possible) {
  target_row.reset_target = target;
  target_row.reset_tooltip = tooltip;
  target_row.reset_possible = possible;
}

// The index counts from zero but is shown from one, so index 0 of a structure named A reads "1.
// A". The smoothed count is tested for presence, not for being nonzero: a stored 0 still reads "0
// smoothed".
std::string structure_text(const ModelTreeStructure& structure, std::size_t index, bool active) {
  std::string text = active ? "\u25CF " : "";
  text += std::to_string(index + 1) + ". " + structure.name + "\n" + format_count(structure.source_triangles) +
          " source triangles";
  text += structure.smoothed_triangles ? " \u00B7 " + format_count(*structure.smoothed_triangles) + " smoothed"
                                       : std::string(" \u00B7 not smoothed");
  return text;
}

std::string nurbs_text(std::int64_t patch_count) {
  return "NURBS Surface (no thickness)\n" + format_count(patch_count) + " B-Spline patches \u00B7 STEP";
}

// The factor is millimetres per display unit, so lengths are divided by it once, areas twice and
// volumes three times. With a factor of 10, a thickness of 25 mm shows as 2.5 and a volume of 2000
// mm³ as 2.
ModelTreeRow solid_row(const ModelTreeSolid& solid, const ModelTreeInput& input) {
  const double factor = millimetres_per_unit(input.display_unit);
  const std::string symbol = unit_symbol(input.display_unit);
  const SolidMethod* method = find_solid_method(solid.method_key);
  // A key with no known method is shown as it stands, so the row still has a label.
  std::string label = method ? std::string(method->label) : solid.method_key;
  if (solid.inversion) label += " \u2014 Inversion";
  const std::string thickness = format_general(solid.thickness_mm / factor, 6);
  const std::string text = label + "\nThickness: " + with_unit(thickness, symbol) + "\n" +
                           format_count(solid.triangle_count) + " triangles \u00B7 " +
                           std::to_string(solid.component_count) + " solid" + (solid.component_count == 1 ? "" : "s");
  ModelTreeRow result = row(text, "thickness", "thickness");
  // Parts get rows of their own only for an inversion; other solids show just the count in the
  // main text.
  if (solid.inversion) {
    for (std::size_t i = 0; i < solid.parts.size(); ++i) {
      const ModelTreeSolidPart& part = solid.parts[i];
      // The comparison is signed because the selected part may be -1, which matches no row and so
      // marks none.
      std::string part_text = static_cast<int>(i) == solid.selected_part ? "\u25CF " : "";
      const std::string volume = format_general(part.volume_mm3 / (factor * factor * factor), 7);
      const std::string area = format_general(part.area_mm2 / (factor * factor), 7);
      part_text += "Part " + std::to_string(i + 1) + "\nVolume: " + with_unit(volume, symbol + "\u00B3") +
                   " \u00B7 Area: " + with_unit(area, symbol + "\u00B2") + "\n" + format_count(part.triangle_count) +
                   " triangles";
      result.children.push_back(row(part_text, "solid_component", "thickness", static_cast<int>(i)));
    }
    if (!solid.parts.empty()) result.expanded = true;
  }
  // The midsurface that goes with a solid is nested below it, whatever the current work mode.
  // Without a solid it gets a top-level row instead, and then only in NURBS mode.
  if (input.nurbs_patch_count) {
    result.children.push_back(row(nurbs_text(*input.nurbs_patch_count), "nurbs_surface", ""));
    result.expanded = true;
  }
  return result;
}

// Only the third length carries the unit, which therefore applies to all three.
std::string joined_lengths(const std::array<double, 3>& lengths, const std::string& unit) {
  const std::array<double, 3> shown = lengths_for_display(lengths, unit);
  return format_general(shown[0], 6) + " \u00D7 " + format_general(shown[1], 6) + " \u00D7 " +
         with_unit(format_general(shown[2], 6), unit_symbol(unit));
}

ModelTreeRow translation_row(const TranslationState& translation) {
  const auto& counts = translation.counts;
  ModelTreeRow result = row("Translation\n" + std::to_string(counts[0]) + " \u00D7 " + std::to_string(counts[1]) +
                                " \u00D7 " + std::to_string(counts[2]) + " \u00B7 " +
                                format_count(translation.instance_count()) + " instances",
                            "translation", "translation");
  const std::array<double, 3> offset = translation.effective_offset();
  // Offsets within 1e-8 of zero on all three axes count as none, so rounding residue such as 5e-9
  // adds no row while 0.25 on a single axis does.
  if (std::abs(offset[0]) > 1e-8 || std::abs(offset[1]) > 1e-8 || std::abs(offset[2]) > 1e-8) {
    // This row and the placement row are filled directly, leaving the kind empty, so a click on
    // them does nothing.
    ModelTreeRow offset_row;
    offset_row.text = "Effective phase offset: " + format_general(offset[0], 4) + ", " + format_general(offset[1], 4) +
                      ", " + format_general(offset[2], 4);
    result.children.push_back(std::move(offset_row));
  }
  ModelTreeRow placement;
  placement.text = translation.centered ? "Placement: centered" : "Placement: positive";
  result.children.push_back(std::move(placement));
  return result;
}

}  // namespace

// The children come in a fixed order: structures, solid or midsurface, unit cell, translation. The
// last two are present for every input.
ModelTreeRow model_tree_rows(const ModelTreeInput& input) {
  ModelTreeRow root = row(input.file_name, "", "open");
  root.bold = true;
  root.spans_columns = true;
  root.expanded = true;

  // The heading appears from two structures on; a single one gets no row, as there is nothing to
  // choose between.
  if (input.structures.size() > 1) {
    ModelTreeRow heading;
    heading.text = "Structures: " + std::to_string(input.structures.size());
    heading.bold = true;
    heading.expanded = true;
    for (std::size_t i = 0; i < input.structures.size(); ++i) {
      // The row's index is the structure's position in the input, which is how a click finds its
      // way back to the structure.
      heading.children.push_back(row(structure_text(input.structures[i], i, static_cast<int>(i) == input.active_structure),
                                     "structure", "", static_cast<int>(i)));
    }
    root.children.push_back(std::move(heading));
  }

  if (input.solid) {
    ModelTreeRow solid = solid_row(*input.solid, input);
    set_reset(solid, "solid", "Remove generated geometry and restore the smoothed surface", true);
    root.children.push_back(std::move(solid));
  } else if (input.nurbs_mode && input.nurbs_patch_count) {
    ModelTreeRow midsurface = row(nurbs_text(*input.nurbs_patch_count), "nurbs_surface", "thickness");
    // The midsurface shares the solid's reset target, so both rows lead to the same reset.
    set_reset(midsurface, "solid", "Remove generated geometry and restore the smoothed surface", true);
    root.children.push_back(std::move(midsurface));
  }

  ModelTreeRow cell = row("Unit cell\n" + joined_lengths(input.cell_lengths_mm, input.display_unit), "cell", "cell");
  set_reset(cell, "cell", "Restore the unit cell imported from the LQX file", input.cell_edited);
  root.children.push_back(std::move(cell));

  ModelTreeRow translation = translation_row(input.translation);
  // The reset is possible as soon as the state differs from a default-constructed one, so new
  // fields are covered only if the comparison includes them.
  set_reset(translation, "translation", "Reset translation, fractional offset, and placement",
            !(input.translation == TranslationState{}));
  root.children.push_back(std::move(translation));
  return root;
}

}  // namespace vgr_app

#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/workspace/live_document_state.hpp"
#include "vgr_app/workspace/work_mode_state.hpp"

namespace vgr_app {
namespace {

// A missing key or a value of another type reads as 0. Counts also pass through double here, which
// is exact up to 2^53.
double number_in(const vgr_v2::Record& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Both a mesh and an info object are required; otherwise there is no solid at all. Missing fields
// fall back one by one, the method key to the default "mesh" and numbers to 0.
std::optional<ModelTreeSolid> solid_of(const WorkModeState& state) {
  if (!state.solid_mesh || !state.solid_info.is_object()) return std::nullopt;
  const vgr_v2::Record& info = state.solid_info;
  ModelTreeSolid solid;
  const auto method = info.find("method_key");
  if (method != info.end() && method->is_string()) solid.method_key = method->get<std::string>();
  const auto inversion = info.find("inversion");
  solid.inversion = inversion != info.end() && inversion->is_boolean() && inversion->get<bool>();
  solid.thickness_mm = number_in(info, "thickness_mm");
  // The total is counted on the mesh itself, while the parts' counts come from the info record.
  solid.triangle_count = state.solid_mesh->face_count();
  solid.component_count = static_cast<std::int64_t>(number_in(info, "component_count"));
  const auto components = info.find("components");
  if (components != info.end() && components->is_array()) {
    for (const vgr_v2::Record& part : *components) {
      if (!part.is_object()) continue;
      solid.parts.push_back({number_in(part, "volume_mm3"), number_in(part, "area_mm2"),
                             static_cast<std::int64_t>(number_in(part, "triangle_count"))});
    }
  }
  solid.selected_part = state.selected_solid_component;
  return solid;
}

}  // namespace

// With no document loaded the structure list stays empty, and the remaining fields are still
// filled from the mode and cell state.
ModelTreeInput model_tree_input(const std::string& file_name, const LiveDocumentState& live,
                                const WorkModeState& mode_state, const std::string& work_mode,
                                const CellGeometryState& cell_state) {
  ModelTreeInput input;
  input.file_name = file_name;
  if (live.document) {
    for (const SurfaceEntry& entry : live.document->entries()) {
      ModelTreeStructure structure;
      structure.name = entry.surface.name;
      structure.source_triangles = entry.source_mesh.face_count();
      // Without a smoothed mesh the count stays empty, which the row text shows as "not smoothed".
      if (entry.surface.s_mesh) structure.smoothed_triangles = entry.surface.s_mesh->face_count();
      input.structures.push_back(std::move(structure));
    }
    input.active_structure = static_cast<int>(live.document->active_index());
  }
  input.solid = solid_of(mode_state);
  if (mode_state.nurbs_surface_cad_model) input.nurbs_patch_count = mode_state.nurbs_surface_cad_model->patch_count;
  input.nurbs_mode = work_mode == NURBS_WORK_MODE;
  if (live.current_cell_matrix) {
    const vgr_v2::CellMatrix& m = *live.current_cell_matrix;
    // Each matrix row is one cell vector and its norm the edge length: a row of (3, 4, 0) gives 5.
    input.cell_lengths_mm = {m.row(0).norm(), m.row(1).norm(), m.row(2).norm()};
    input.cell_edited = live.surface && !cell_matrices_approximately_equal(m, live.surface->ocs);
  } else {
    // Without a matrix the edited flag keeps its default of false, so the cell's reset is not
    // possible.
    input.cell_lengths_mm = cell_state.lengths_mm;
  }
  input.display_unit = cell_state.display_unit;
  input.translation = live.translation_state;
  return input;
}

}  // namespace vgr_app
