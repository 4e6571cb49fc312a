#pragma once
// The rows of the model tree as plain data: text, what a click on the row
// means, and the reset in the second column. The widget only places them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vgr_app/cell/translation.hpp"

namespace vgr_app {

struct ModelTreeStructure {
  std::string name;
  std::int64_t source_triangles = 0;
  std::optional<std::int64_t> smoothed_triangles;  // empty: not smoothed
};

struct ModelTreeSolidPart {
  double volume_mm3 = 0.0;
  double area_mm2 = 0.0;
  std::int64_t triangle_count = 0;
};

struct ModelTreeSolid {
  std::string method_key = "mesh";
  bool inversion = false;
  double thickness_mm = 0.0;
  std::int64_t triangle_count = 0;
  std::int64_t component_count = 0;
  std::vector<ModelTreeSolidPart> parts;
  int selected_part = -1;
};

// What the tree shows, taken from the document state.
struct ModelTreeInput {
  std::string file_name;  // the display name
  std::vector<ModelTreeStructure> structures;
  int active_structure = 0;
  std::optional<ModelTreeSolid> solid;
  std::optional<std::int64_t> nurbs_patch_count;  // a midsurface model exists
  bool nurbs_mode = false;
  std::array<double, 3> cell_lengths_mm{1.0, 1.0, 1.0};
  bool cell_edited = false;  // the cell differs from the file's
  std::string display_unit = "mm";
  TranslationState translation;
};

struct ModelTreeRow {
  std::string text;
  std::string tooltip;
  // "structure", "solid_component", "thickness", "nurbs_surface", "cell",
  // "translation"; empty for rows a click does nothing on.
  std::string kind;
  int index = -1;  // of a structure or solid part
  std::string icon;  // empty: none
  bool bold = false;
  bool expanded = false;
  bool spans_columns = false;
  // The reset in the second column; empty target: none.
  std::string reset_target;
  std::string reset_tooltip;
  bool reset_possible = false;
  std::vector<ModelTreeRow> children;
};

// The root row (the file) with every other row below it.
ModelTreeRow model_tree_rows(const ModelTreeInput& input);

}  // namespace vgr_app

namespace vgr_app {

struct LiveDocumentState;
struct WorkModeState;
struct CellGeometryState;

// The tree's input from the live document, the current work mode's results
// and the cell panel's state (its lengths stand in when there is no matrix).
ModelTreeInput model_tree_input(const std::string& file_name, const LiveDocumentState& live,
                                const WorkModeState& mode_state, const std::string& work_mode,
                                const CellGeometryState& cell_state);

}  // namespace vgr_app
