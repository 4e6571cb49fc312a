// The model tree rows, the ring inventory and the Info page values as text.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "vgr_app/cell/parameters.hpp"
#include "vgr_app/workspace/information_texts.hpp"
#include "vgr_app/workspace/live_document_state.hpp"
#include "vgr_app/workspace/work_mode_state.hpp"
#include "vgr_app/workspace/model_tree_rows.hpp"
#include "vgr_app/workspace/ring_inventory.hpp"
#include "tests/vgr_app/square_surface.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_app {
namespace {

// The fixed name comes back as the "surface" value in the Info page test, and the cell it builds
// measures 10 x 10 x 10 mm, which the document state test relies on.
vgr_v2::TPS square_surface() { return testing_surfaces::square_surface("Gyroid"); }

// Looks at direct children and returns the first match, or null when there is none. The pointer
// leads into the parent's own list, so the root has to stay alive while it is used; callers keep
// the root in a local or copy the row out.
const ModelTreeRow* child_of_kind(const ModelTreeRow& parent, const std::string& kind) {
  for (const ModelTreeRow& child : parent.children) {
    if (child.kind == kind) return &child;
  }
  return nullptr;
}

// Base input that the other tree tests change field by field. The second structure has no smoothed
// count, which gives "not smoothed", and the active index counts from zero, so 1 marks the row
// numbered "2.".
ModelTreeInput two_structures() {
  ModelTreeInput input;
  input.file_name = "two.lqx";
  input.structures = {{"Primary", 1234, 56789}, {"Secondary", 12, std::nullopt}};
  input.active_structure = 1;
  // A whole number, a fraction and a value too long for six significant digits, so one row covers
  // all three ways a length is written.
  input.cell_lengths_mm = {10.0, 12.5, 1234567.0};
  return input;
}

TEST(ModelTreeRowsTest, StructuresCellAndTranslation) {
  const ModelTreeRow root = model_tree_rows(two_structures());
  EXPECT_EQ(root.text, "two.lqx");
  EXPECT_TRUE(root.bold && root.spans_columns && root.expanded);
  ASSERT_EQ(root.children.size(), 3u);  // structures, cell, translation

  const ModelTreeRow& heading = root.children[0];
  EXPECT_EQ(heading.text, "Structures: 2");
  // The heading has no kind, while the structure rows below it carry "structure" and their index.
  EXPECT_TRUE(heading.kind.empty());
  ASSERT_EQ(heading.children.size(), 2u);
  EXPECT_EQ(heading.children[0].text, "1. Primary\n1,234 source triangles \u00B7 56,789 smoothed");
  EXPECT_EQ(heading.children[1].text, "\u25CF 2. Secondary\n12 source triangles \u00B7 not smoothed");
  EXPECT_EQ(heading.children[1].kind, "structure");
  // The index counts from zero although the text counts from one: index 1 belongs to "2.
  // Secondary".
  EXPECT_EQ(heading.children[1].index, 1);

  const ModelTreeRow* cell = child_of_kind(root, "cell");
  ASSERT_TRUE(cell);
  // 1234567 is cut to six significant digits, 1.23457e+06, and one unit after a no-break space
  // serves all three lengths.
  EXPECT_EQ(cell->text, "Unit cell\n10 \u00D7 12.5 \u00D7 1.23457e+06\u00A0mm");
  EXPECT_EQ(cell->reset_target, "cell");
  EXPECT_FALSE(cell->reset_possible);

  const ModelTreeRow* translation = child_of_kind(root, "translation");
  ASSERT_TRUE(translation);
  EXPECT_EQ(translation->text, "Translation\n1 \u00D7 1 \u00D7 1 \u00B7 1 instances");
  ASSERT_EQ(translation->children.size(), 1u);  // no offset row for a zero offset
  EXPECT_EQ(translation->children[0].text, "Placement: centered");
  EXPECT_FALSE(translation->reset_possible);

  ModelTreeInput single = two_structures();
  single.structures.resize(1);
  EXPECT_FALSE(model_tree_rows(single).children[0].kind.empty());  // no "Structures" heading
}

TEST(ModelTreeRowsTest, EditsMakeResetsPossible) {
  ModelTreeInput input = two_structures();
  input.cell_edited = true;
  input.translation.counts = {2, 3, 1000};
  input.translation.offset = {0.25, 0.0, 0.0};
  input.translation.centered = false;
  input.display_unit = "um";
  const ModelTreeRow root = model_tree_rows(input);
  const ModelTreeRow* cell = child_of_kind(root, "cell");
  EXPECT_TRUE(cell->reset_possible);
  // Lengths are scaled by 1000 for micrometres: 12.5 mm becomes 12500. They get no thousands
  // separators, unlike counts of triangles or instances.
  EXPECT_EQ(cell->text, "Unit cell\n10000 \u00D7 12500 \u00D7 1.23457e+09\u00A0\u00B5m");
  const ModelTreeRow* translation = child_of_kind(root, "translation");
  EXPECT_TRUE(translation->reset_possible);
  // The instance count is the product 2 x 3 x 1000 = 6,000. It is grouped, while the factor 1000
  // in front of it is not.
  EXPECT_EQ(translation->text, "Translation\n2 \u00D7 3 \u00D7 1000 \u00B7 6,000 instances");
  ASSERT_EQ(translation->children.size(), 2u);
  // With position 0, rfind can match at the start alone, so this is a prefix test and the offset's
  // own numbers stay unchecked.
  EXPECT_EQ(translation->children[0].text.rfind("Effective phase offset: ", 0), 0u);
  EXPECT_EQ(translation->children[1].text, "Placement: positive");
}

TEST(ModelTreeRowsTest, SolidWithInversionParts) {
  ModelTreeInput input = two_structures();
  ModelTreeSolid solid;
  solid.method_key = "faceted";
  solid.inversion = true;
  solid.thickness_mm = 0.25;
  solid.triangle_count = 123456;
  solid.component_count = 3;
  // Each part is volume, area and triangle count. The selection counts from zero, so 1 puts the
  // bullet on "Part 2".
  solid.parts = {{1.0, 2.0, 100}, {2000.0, 3.14159265, 2500}, {3.0, 4.0, 300}};
  solid.selected_part = 1;
  input.solid = solid;
  input.nurbs_patch_count = 1200;
  const ModelTreeRow root = model_tree_rows(input);
  const ModelTreeRow* row = child_of_kind(root, "thickness");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text, "Faceted Solid \u2014 Inversion\nThickness: 0.25\u00A0mm\n123,456 triangles \u00B7 3 solids");
  EXPECT_EQ(row->reset_target, "solid");
  EXPECT_TRUE(row->reset_possible);
  EXPECT_TRUE(row->expanded);
  // Three inversion parts plus the NURBS Surface row, which comes last.
  ASSERT_EQ(row->children.size(), 4u);
  // Volumes and areas keep one digit more than the cell lengths: 3.14159265 is written 3.141593,
  // with seven significant digits.
  EXPECT_EQ(row->children[1].text,
            "\u25CF Part 2\nVolume: 2000\u00A0mm\u00B3 \u00B7 Area: 3.141593\u00A0mm\u00B2\n2,500 triangles");
  EXPECT_EQ(row->children[0].text.rfind("Part 1\n", 0), 0u);
  EXPECT_EQ(row->children[1].kind, "solid_component");
  EXPECT_EQ(row->children[1].index, 1);
  EXPECT_EQ(row->children[3].kind, "nurbs_surface");
  EXPECT_EQ(row->children[3].text, "NURBS Surface (no thickness)\n1,200 B-Spline patches \u00B7 STEP");

  // A single solid in metres; no midsurface.
  input.solid->inversion = false;
  // The three parts stay in the input on purpose: with inversion off they must give no child rows,
  // and a count of 1 must read "1 solid".
  input.solid->component_count = 1;
  input.nurbs_patch_count.reset();
  input.display_unit = "m";
  // Copies the row, because the root is a temporary that ends with this statement and a kept
  // pointer would dangle.
  const ModelTreeRow single = *child_of_kind(model_tree_rows(input), "thickness");
  EXPECT_EQ(single.text, "Faceted Solid\nThickness: 0.00025\u00A0m\n123,456 triangles \u00B7 1 solid");
  EXPECT_TRUE(single.children.empty());
}

TEST(ModelTreeRowsTest, MidsurfaceWithoutSolidOnlyInNurbsMode) {
  ModelTreeInput input = two_structures();
  input.nurbs_patch_count = 8;
  // Passing a temporary root is fine here, since the result is compared with null and not read.
  EXPECT_FALSE(child_of_kind(model_tree_rows(input), "nurbs_surface"));
  input.nurbs_mode = true;
  const ModelTreeRow root = model_tree_rows(input);
  // Without a solid the surface row is a direct child of the root; with one it sits below the
  // thickness row, as the previous test shows.
  const ModelTreeRow* row = child_of_kind(root, "nurbs_surface");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->icon, "thickness");
  EXPECT_EQ(row->reset_target, "solid");
}

// Every number shown with a unit keeps it on its line when a narrow tree
// wraps the row: the two are joined by a no-break space in every unit.
TEST(ModelTreeRowsTest, NumbersStayWithTheirUnits) {
  ModelTreeInput input = two_structures();
  ModelTreeSolid solid;
  solid.inversion = true;
  solid.thickness_mm = 1.5;
  solid.triangle_count = 9000;
  solid.component_count = 2;
  solid.parts = {{440.77, 321.5, 4000}, {12.0, 3.0, 5000}};
  input.solid = solid;
  input.nurbs_patch_count = 24;
  for (const UnitDefinition& unit : UNIT_DEFINITIONS) {
    input.display_unit = std::string(unit.key);
    std::vector<std::string> texts;
    // A lambda cannot call itself by name, so it receives itself as the first argument. The texts
    // are collected parent first.
    const auto collect = [&](const auto& self, const ModelTreeRow& row) -> void {
      texts.push_back(row.text);
      for (const ModelTreeRow& child : row.children) self(self, child);
    };
    collect(collect, model_tree_rows(input));
    const std::string symbol(unit.symbol);
    // Expected total per unit: one thickness, two volumes, two areas and one for the cell, whose
    // three lengths share a symbol, so 1 + 2 x 2 + 1 = 6.
    int joined = 0;
    for (const std::string& text : texts) {
      // The search is by bytes and also hits the symbol inside words, such as the "m" of
      // "Primary"; the digit check below drops those hits.
      for (std::size_t at = text.find(symbol); at != std::string::npos; at = text.find(symbol, at + 1)) {
        // The symbol follows a number: "<digit> <symbol>" would be a break.
        if (at < 3) continue;
        const std::string before = text.substr(0, at);
        const bool after_space = before.back() == ' ';
        // In UTF-8 the no-break space takes two bytes, so the digit before it is third from the
        // end; before a plain space it is second from the end.
        const bool after_no_break = before.size() >= 3 && before.compare(before.size() - 2, 2, "\u00A0") == 0;
        const char digit = before[before.size() - (after_no_break ? 3 : 2)];
        if (!std::isdigit(static_cast<unsigned char>(digit))) continue;  // a word, not a value
        EXPECT_FALSE(after_space) << unit.key << ": " << text;
        if (after_no_break) ++joined;
      }
    }
    // The thickness, each part's volume and area, and the cell lengths.
    EXPECT_EQ(joined, 6) << unit.key;
  }
}

// The solid record and the cell matrix as the solid jobs and the cell edit leave them.
TEST(ModelTreeRowsTest, InputFromTheDocumentState) {
  LiveDocumentState live;
  live.surface = std::make_shared<vgr_v2::TPS>(square_surface());
  live.current_cell_matrix = live.surface->ocs;
  WorkModeState mode;
  auto solid_mesh = std::make_shared<vgr_v2::TriangleMesh>();
  // The indices can all be zero, because the number of rows is what gives the 1,500 triangles.
  solid_mesh->faces = vgr_v2::Indices::Zero(1500, 3);
  mode.solid_mesh = solid_mesh;
  mode.solid_info = {{"method_key", "mesh"}, {"thickness_mm", 0.5}, {"inversion", true}, {"component_count", 2},
                     {"components", {{{"volume_mm3", 8.0}, {"area_mm2", 4.0}, {"triangle_count", 700}},
                                     {{"volume_mm3", 1.0}, {"area_mm2", 2.0}, {"triangle_count", 800}}}}};
  mode.selected_solid_component = 0;
  CellGeometryState cell_state;
  cell_state.display_unit = "um";

  ModelTreeInput input = model_tree_input("g.lqx", live, mode, MESH_WORK_MODE, cell_state);
  EXPECT_FALSE(input.cell_edited);
  EXPECT_EQ(input.cell_lengths_mm, (std::array<double, 3>{10.0, 10.0, 10.0}));
  ASSERT_TRUE(input.solid);
  // The solid record has no total of its own, so this count comes from the mesh, while the parts'
  // counts come from the record.
  EXPECT_EQ(input.solid->triangle_count, 1500);
  ASSERT_EQ(input.solid->parts.size(), 2u);
  EXPECT_EQ(input.solid->parts[1].triangle_count, 800);
  const ModelTreeRow root = model_tree_rows(input);
  const ModelTreeRow* solid = child_of_kind(root, "thickness");
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->text, "Mesh Solidification \u2014 Inversion\nThickness: 500\u00A0\u00B5m\n1,500 triangles \u00B7 2 solids");
  // Volume scales with the cube and area with the square of 1000: 8 mm³ is 8e+09 µm³ and 4 mm² is
  // 4000000 µm².
  EXPECT_EQ(solid->children[0].text,
            "\u25CF Part 1\nVolume: 8e+09\u00A0\u00B5m\u00B3 \u00B7 Area: 4000000\u00A0\u00B5m\u00B2\n700 triangles");

  // A cell within rounding of the file's is the file's; a sheared one is not.
  (*live.current_cell_matrix)(0, 0) += 1e-7;
  EXPECT_FALSE(model_tree_input("g.lqx", live, mode, MESH_WORK_MODE, cell_state).cell_edited);
  (*live.current_cell_matrix)(1, 0) = 2.0;
  EXPECT_TRUE(model_tree_input("g.lqx", live, mode, MESH_WORK_MODE, cell_state).cell_edited);
  // Without a matrix the panel's lengths stand in; without a solid record no solid row.
  live.current_cell_matrix.reset();
  cell_state.lengths_mm = {3.0, 4.0, 5.0};
  // The solid mesh is still set, so the null record alone removes the solid.
  mode.solid_info = nullptr;
  input = model_tree_input("g.lqx", live, mode, MESH_WORK_MODE, cell_state);
  EXPECT_EQ(input.cell_lengths_mm, (std::array<double, 3>{3.0, 4.0, 5.0}));
  EXPECT_FALSE(input.solid);
}

TEST(RingInventoryTest, CountsPerTypeOrderedBySizeThenLabel) {
  vgr_v2::TPS surface = square_surface();
  surface.ring_sizes = {12, 6, 4, 6, 6};
  // Labels are trimmed and a missing one counts as empty: the sixes have " a ", "a" and none,
  // which makes two of "6a" and one plain "6".
  surface.ring_types = {"", " a ", "", "a"};  // shorter than the sizes
  const RingInventory inventory = ring_inventory(surface);
  EXPECT_EQ(inventory.total, "5 rings");
  ASSERT_EQ(inventory.rows.size(), 4u);
  // Sizes sort as numbers, so 12 comes last; sorted as text it would come before 4.
  const char* expected[][3] = {{"4", "4-membered ring", "1"},
                               {"6", "6-membered ring", "1"},
                               {"6a", "6-membered ring, LQX type a", "2"},
                               {"12", "12-membered ring", "1"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(inventory.rows[i].type, expected[i][0]);
    EXPECT_EQ(inventory.rows[i].tooltip, expected[i][1]);
    EXPECT_EQ(inventory.rows[i].count, expected[i][2]);
  }
  surface.ring_sizes = {5};
  surface.ring_types.clear();
  EXPECT_EQ(ring_inventory(surface).total, "1 ring");
  surface.ring_sizes.clear();
  EXPECT_TRUE(ring_inventory(surface).rows.empty());
}

TEST(InformationTextsTest, ValuesInDisplayUnit) {
  vgr_v2::TPS surface = square_surface();
  surface.topology_info = {{"genus", 3}, {"euler_characteristic", -4000}};
  vgr_v2::TriangleMesh source;
  source.vertices.resize(3, 3);
  source.vertices << 0, 0, 0, 2, 0, 0, 0, 2, 0;  // area 2 mm²
  source.faces.resize(1, 3);
  source.faces << 0, 1, 2;
  InformationInput input;
  input.file_name = "g.lqx";
  // The input holds plain pointers, so surface and mesh must outlive it, and later changes to the
  // surface show without setting it again.
  input.surface = &surface;
  input.source_mesh = &source;
  input.surface_count = 2;
  input.display_unit = "um";
  // Curvature is an inverse length, so it shrinks in the smaller unit: 0.5 per mm is 0.0005 per
  // µm, and 500 per metre further down.
  input.absolute_mean_curvature = 0.5;
  const auto texts = information_texts(input);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"file", "g.lqx"},
      {"surface", "Gyroid"},
      {"surface_area", "2000000 \u00B5m\u00B2"},
      {"source", "3 vertices / 1 triangles"},
      {"surface_count", "2"},
      {"smoothed", "in progress\u2026"},
      {"genus", "3"},
      {"euler_characteristic", "-4,000"},
      {"absolute_mean_curvature", "0.0005 \u00B5m\u207B\u00B9"},
      {"rms_curvature", "available after smoothing"},
      {"specific_surface", "\u2014"},
  };
  // Compares keys, values and order; the checks below pick entries by position, 5 for the smoothed
  // mesh, 6 and 7 for the topology.
  EXPECT_EQ(texts, expected);

  // A null record stands for unknown topology, and both of its values must then read
  // "Unavailable".
  surface.topology_info = nullptr;
  input.smoothed_mesh = &source;
  const auto later = information_texts(input);
  EXPECT_EQ(later[5].second, "3 vertices / 1 triangles");
  EXPECT_EQ(later[6].second, "Unavailable");
  EXPECT_EQ(later[7].second, "Unavailable");
  EXPECT_EQ(format_curvature(0.5, "m"), "500 m\u207B\u00B9");

  // The specific surface divides the smoothed area by the cell's volume: a
  // 2 x 1 x 0.5 mm cell has 1 mm³, so 2 mm² give 2 mm⁻¹ = 0.002 µm⁻¹.
  input.cell_matrix = vgr_v2::CellMatrix(Eigen::Vector3d(2.0, 1.0, 0.5).asDiagonal());
  EXPECT_EQ(information_texts(input).back(), std::make_pair(std::string("specific_surface"),
                                                            std::string("0.002 \u00B5m\u207B\u00B9")));
  input.display_unit = "mm";
  // A zero matrix has no volume to divide by, so the value falls back to the dash.
  input.cell_matrix = vgr_v2::CellMatrix::Zero();
  EXPECT_EQ(information_texts(input).back().second, "\u2014");
  const auto& geometry = information_cards()[1];
  // The card's last field must use the same key as the last text, the one checked just above.
  EXPECT_STREQ(geometry.fields.back().key, "specific_surface");
  EXPECT_STREQ(geometry.fields.back().caption, "Specific surface");
}

}  // namespace
}  // namespace vgr_app
