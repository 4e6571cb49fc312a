// The thickness panel's limit states and texts, without widgets.
#include <gtest/gtest.h>

#include "vgr_app/solids/thickness_state.hpp"

namespace vgr_app {
namespace {

// One model passes through calculating, ready, an edit, ready again and unavailable. The 1.0 mm
// set by set_model is provisional: the first limit to arrive, 0.95, replaces it with 0.3.
TEST(ThicknessPanelModel, AutomaticDefaultFollowsTheLimitUntilTheUserEditsTheThickness) {
  ThicknessPanelModel model;
  model.set_model(25.0);
  EXPECT_DOUBLE_EQ(model.wanted_thickness_mm, 1.0);
  EXPECT_EQ(model.limit_status, "calculating");
  EXPECT_EQ(model.limit_note(), "Maximum safe thickness: calculating…");
  // The automatic value ends well below the limit, not on it, and the status and note change in
  // the same call.
  model.set_maximum_safe_thickness(0.95);
  EXPECT_DOUBLE_EQ(model.wanted_thickness_mm, 0.3);
  EXPECT_EQ(model.limit_status, "ready");
  EXPECT_EQ(model.limit_note(), "Maximum safe thickness: 0.95 mm");

  // An edit ends the automatic default: a later limit leaves the value.
  model.set_limit_calculating();
  // The edit comes while the limit is still calculating, so the next limit is the first that could
  // overwrite it. 3.0 lies far above 0.2, so no clamp plays a part: the value stays because the
  // edit ended the automatic default.
  model.thickness_edited(0.2);
  model.set_maximum_safe_thickness(3.0);
  EXPECT_DOUBLE_EQ(model.wanted_thickness_mm, 0.2);
  // A limit that is not finite and positive is none at all.
  model.set_maximum_safe_thickness(-1.0);
  // Callers hand maximum_safe_mm to thickness_input_range, so a rejected limit must leave it empty
  // rather than hold -1.0.
  EXPECT_FALSE(model.maximum_safe_mm.has_value());
  EXPECT_EQ(model.limit_status, "unavailable");
}

// What the user asked for and what is used are kept apart: 0.8 is typed, the limit of 0.5 applies,
// and the state carries both numbers.
TEST(ThicknessPanelModel, TheLimitClampsTheInputButNotTheWantedThickness) {
  ThicknessPanelModel model;
  model.set_model(10.0);
  model.set_maximum_safe_thickness(0.5);
  model.limit_toggled(false, 0.5);
  model.thickness_edited(0.8);
  // Switching the limit off does not forget it: the note still shows 0.5 mm and only adds the
  // suffix.
  EXPECT_EQ(model.limit_note(), "Maximum safe thickness: 0.5 mm (limit disabled)");
  model.limit_toggled(true, 0.8);
  // `maximum` is in the display unit and `maximum_mm` in millimetres. With "mm" the two are the
  // same number, but the clamp below has to use the second, since the wanted thickness is in
  // millimetres.
  const ThicknessInputRange range = thickness_input_range("mm", model.limit_enabled, model.maximum_safe_mm);
  EXPECT_DOUBLE_EQ(range.maximum, 0.5);
  // The caller clamps, not the model: min(0.8, 0.5) = 0.5 goes in as the thickness, and the model
  // adds its own 0.8 as the unrestricted one.
  const ThicknessState state = model.state(std::min(model.wanted_thickness_mm, range.maximum_mm));
  EXPECT_DOUBLE_EQ(state.thickness_mm, 0.5);
  ASSERT_TRUE(state.unrestricted_thickness_mm.has_value());
  EXPECT_DOUBLE_EQ(*state.unrestricted_thickness_mm, 0.8);
  EXPECT_FALSE(state.automatic_default);
}

TEST(ThicknessPanelModel, FailedAndCancelledLimitsSwitchTheLimitOff) {
  ThicknessPanelModel model;
  // With both flags set, the running calculation is what still holds generation back: the failure
  // below releases it while neither flag changes.
  model.has_model = true;
  model.controls_enabled = true;
  model.set_model(10.0);
  EXPECT_FALSE(model.generate_enabled());  // the limit is still calculating
  EXPECT_TRUE(model.set_limit_unavailable(std::string("Mesh offsets intersect at every tested thickness")));
  // A failed limit moves the method to faceted and unchecks the limit, so generation can go on
  // without a safe thickness.
  EXPECT_EQ(model.method, "faceted");
  EXPECT_FALSE(model.limit_enabled);
  EXPECT_FALSE(model.limit_box_enabled());
  EXPECT_TRUE(model.generate_enabled());
  // The note is not the raw reason but the friendly text for it, and it names the method that was
  // selected instead.
  EXPECT_EQ(model.limit_note(),
            "No safe Mesh Solidification thickness was found because the offset layers intersect. Faceted Solid is "
            "selected instead.");

  model.set_limit_calculating();
  // limit_box_enabled tells whether the box can be used, limit_enabled whether it is checked. The
  // restart brings back the first only.
  EXPECT_TRUE(model.limit_box_enabled());
  EXPECT_FALSE(model.limit_enabled);  // a new calculation does not check the box again
  // Unlike the first calculation, this one does not block generation: by now the method is faceted
  // and the limit is off.
  EXPECT_TRUE(model.generate_enabled());
  model.set_limit_cancelled();
  EXPECT_EQ(model.method, "faceted");
  EXPECT_EQ(model.limit_status, "cancelled");
  EXPECT_EQ(model.limit_reason.value_or(""), LIMIT_CANCELLED_REASON);
  EXPECT_EQ(model.limit_note(), "Safe-thickness calculation cancelled.");
}

// Being offered depends on method and work mode and already holds for a fresh model. Being enabled
// also needs a structure, active controls and a valid target.
TEST(ThicknessPanelModel, TheVolumeFractionSearchIsOfferedForMeshSolidificationOnly) {
  ThicknessPanelModel model;
  EXPECT_TRUE(model.volume_fraction_offered());
  EXPECT_FALSE(model.volume_fraction_search_enabled(0.2));  // no structure yet
  model.has_model = true;
  model.controls_enabled = true;
  model.set_model(10.0);
  // Neither the limit still calculating nor the inversion switch stands in
  // the way; a target must be a fraction strictly between 0 and 1.
  model.inversion = true;
  const struct {
    double target;
    bool enabled;
  } targets[] = {{0.2, true}, {0.999, true}, {0.0, false}, {1.0, false}, {-0.1, false}};
  for (const auto& [target, enabled] : targets) {
    EXPECT_EQ(model.volume_fraction_search_enabled(target), enabled) << target;
  }
  model.method = "faceted";
  EXPECT_FALSE(model.volume_fraction_offered());
  EXPECT_FALSE(model.volume_fraction_search_enabled(0.2));
  // The method goes back to mesh before the work mode changes, and the mode back before the
  // controls go off, so each refusal has a single cause.
  model.method = "mesh";
  model.work_mode = "nurbs";
  EXPECT_FALSE(model.volume_fraction_offered());
  model.work_mode = "mesh";
  model.controls_enabled = false;
  EXPECT_FALSE(model.volume_fraction_search_enabled(0.2));
}

TEST(ThicknessTexts, FriendlyLimitErrorsAndInputForms) {
  // The second argument is the method now selected. With "mesh" nothing was switched, so the text
  // asks the user to choose; with another method it says that one is selected instead.
  EXPECT_EQ(friendly_limit_error(std::string("Could not resolve Periodic Vertex Normals"), "mesh"),
            "Safe Mesh Solidification limit unavailable: periodic normals could not be resolved. Choose Faceted "
            "Solid.");
  EXPECT_EQ(friendly_limit_error(std::nullopt, "nurbs_surface_solid"),
            "Maximum safe thickness: unavailable. The Mesh limit was disabled. NURBS Surface + Solid is selected "
            "instead.");
  // The minimum is one unit of the last decimal shown, in the display unit: 4 decimals give 1e-4,
  // 1 gives 0.1 and 0 gives 1.
  const struct {
    const char* unit;
    int decimals;
    double minimum;
    const char* tooltip;
  } cases[] = {
      {"mm", 4, 1e-4, "Maximum 4 decimal places"},
      {"um", 1, 0.1, "Maximum 1 decimal place"},
      {"angstrom", 0, 1.0, "Maximum 0 decimal places"},
  };
  for (const auto& c : cases) {
    // 1e-9 mm is 1e-6 µm or 0.01 angstrom, below the minimum in all three units. Without the floor
    // the range would have its maximum under its minimum.
    const ThicknessInputRange range = thickness_input_range(c.unit, true, 1e-9);
    EXPECT_EQ(range.decimals, c.decimals) << c.unit;
    EXPECT_DOUBLE_EQ(range.minimum, c.minimum) << c.unit;
    EXPECT_EQ(range.tooltip, c.tooltip) << c.unit;
    // A limit below the smallest step still leaves the smallest step.
    EXPECT_DOUBLE_EQ(range.maximum, c.minimum) << c.unit;
  }
  EXPECT_EQ(_display_length(0.25, "um"), "250 µm");
  // Volumes scale with the cube of the unit: 2e-9 mm³ times 1000³ is 2 µm³.
  EXPECT_EQ(_display_volume(2e-9, "um"), "2 µm³");
  EXPECT_EQ(_display_area(1234.5, "mm"), "1234.5 mm²");
}

TEST(ThicknessTexts, ResultCardsOfEachMethod) {
  vgr_v2::Record mesh = {{"method_key", "mesh"},      {"thickness_mm", 0.5},  {"vertex_count", 1234},
                         {"triangle_count", 2468},    {"boundary_edge_count", 1200}, {"volume_mm3", 12.5},
                         {"component_count", 1},      {"inversion", false},   {"elapsed_seconds", 0.12345}};
  ThicknessResultTexts texts = thickness_result_texts(mesh, "mm");
  EXPECT_EQ(texts.representation, "Mesh Solidification");
  EXPECT_EQ(texts.material_region, "Thickened surface");
  EXPECT_EQ(texts.construction, "Direct periodic offset; 1,200 boundary edges closed");
  EXPECT_EQ(texts.display_mesh, "1,234 vertices / 2,468 triangles");
  EXPECT_EQ(texts.volume, "12.5 mm³");
  EXPECT_EQ(texts.volume_fraction, "—");  // a record without the figure
  // `texts` was built before this key was added, so the checks on it below still describe the
  // first record.
  mesh["volume_fraction"] = 0.234567;
  EXPECT_EQ(thickness_result_texts(mesh, "mm").volume_fraction, "23.5%");
  EXPECT_EQ(texts.validation, "watertight; manifold; consistent winding; 1 solid component");
  EXPECT_EQ(texts.export_label, "Binary STL");
  EXPECT_EQ(texts.calculation_time, "0.123 s");
  EXPECT_TRUE(solid_part_labels(mesh).empty());

  vgr_v2::Record faceted = {{"method_key", "faceted"}, {"grid_dimensions", {40, 41, 42}}, {"grid_spacing_mm", 0.25},
                            {"component_count", 3}};
  texts = thickness_result_texts(faceted, "um");
  EXPECT_EQ(texts.construction, "Automatic grid 40 × 41 × 42; spacing 250 µm");
  EXPECT_EQ(texts.validation, "watertight; manifold; consistent winding; 3 solid components");
  EXPECT_EQ(texts.export_label, "Faceted Solid STEP");

  // There is no offset face count here, and the text reports 0 offset faces. The balance error is
  // relative to the cell: 0.0123456 / 1000 is 0.00123%.
  vgr_v2::Record nurbs = {{"method_key", "nurbs_surface_solid"},
                          {"inversion", true},
                          {"surface_patch_count", 1500},
                          {"b_spline_face_count", 10},
                          {"planar_face_count", 6},
                          {"triangle_count", 2000},
                          {"cell_volume_mm3", 1000.0},
                          {"volume_balance_error_mm3", 0.0123456},
                          {"cell_boundary_corner_count", 4},
                          {"component_count", 2}};
  texts = thickness_result_texts(nurbs, "mm");
  EXPECT_EQ(texts.construction,
            "Reusable midsurface: 1,500 B-Spline patches; then Exact OpenCascade Boolean; translated unit-cell Solid "
            "minus NURBS Surface + Solid; 10 B-Spline + 0 offset + 6 planar CAD faces; preview 2,000 triangles; "
            "volume balance error 0.00123%; 4 sharp unit-cell boundary corners preserved");
  EXPECT_EQ(texts.validation, "valid curved CAD B-Rep; closed shells; 2 solid components");
  EXPECT_EQ(texts.material_region, "Unit cell minus thickened surface");
}

TEST(ThicknessTexts, InversionPartsListEveryComponentAndSumTheirAreas) {
  // The record's triangle_count of 56 differs from the parts' 1036 + 20, so the text for all parts
  // shows that this total is read, not summed. The area has no total in the record and is summed:
  // 10 + 5.5 = 15.5.
  vgr_v2::Record info = {
      {"method_key", "mesh"},
      {"inversion", true},
      {"vertex_count", 30},
      {"triangle_count", 56},
      {"volume_mm3", 9.0},
      {"volume_error_percent", 1.25e-7},
      {"boundary_edge_count", 1000},
      {"components",
       {{{"volume_mm3", 6.0}, {"area_mm2", 10.0}, {"vertex_count", 20}, {"triangle_count", 1036}},
        {{"volume_mm3", 3.0}, {"area_mm2", 5.5}, {"vertex_count", 10}, {"triangle_count", 20}}}}};
  EXPECT_EQ(thickness_result_texts(info, "mm").construction,
            "Exact manifold Boolean; translated unit-cell volume minus the direct periodic offset; 1,000 boundary "
            "edges closed; volume closure error 1.25e-07%");
  EXPECT_EQ(solid_part_labels(info), (std::vector<std::string>{"Part 1 · 1,036 triangles", "Part 2 · 20 triangles"}));
  // Index -1 stands for all parts together, which cannot be exported as one. Other indices count
  // from 0 while the labels count from 1, so index 1 is "Part 2".
  const SolidPartTexts all = solid_part_texts(info, -1, "mm");
  EXPECT_EQ(all.volume, "9 mm³");
  EXPECT_EQ(all.area, "15.5 mm²");
  EXPECT_EQ(all.display_mesh, "30 vertices / 56 triangles");
  EXPECT_FALSE(all.exportable);
  const SolidPartTexts second = solid_part_texts(info, 1, "mm");
  EXPECT_EQ(second.volume, "3 mm³");
  EXPECT_EQ(second.display_mesh, "10 vertices / 20 triangles");
  EXPECT_TRUE(second.exportable);
  // An index past the last part gives a dash instead of an error.
  EXPECT_EQ(solid_part_texts(info, 2, "mm").volume, "—");
  // Parts belong to inversions only.
  info["inversion"] = false;
  EXPECT_TRUE(solid_part_labels(info).empty());
}

}  // namespace
}  // namespace vgr_app
