/*
 * Holds the rules and texts behind the thickness panel without touching a widget. The model's
 * transitions move the limit through states such as "calculating", "ready", "unavailable" and
 * "cancelled", and its queries derive from these what may be used or shown. It keeps the wanted
 * thickness apart from the value in the input, so a limit can cap the input without losing the
 * wish. The free functions turn result records into display strings; they read the fields through
 * small helpers that replace missing or wrongly typed values with defaults.
 */
#include "vgr_app/solids/thickness_state.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "vgr_app/cell/parameters.hpp"
#include "vgr_app/solids/maximum_safe_thickness.hpp"
#include "vgr_app/solids/print_metrics.hpp"
#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {

namespace {

using vgr_v2::format_count;
using vgr_v2::format_general;
using vgr_v2::Record;

const char* const DASH = "—";

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// the bytes of non-ASCII text would have where char is signed.
std::string _lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Tells a missing or null field from one that holds zero, which _number and _count cannot do.
bool _has(const Record& record, const char* key) {
  return record.is_object() && record.contains(key) && !record[key].is_null();
}

// A missing key or a value of another type gives the fallback, so an incomplete record still
// produces text instead of an exception.
double _number(const Record& record, const char* key, double fallback = 0.0) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  return it != record.end() && it->is_number() ? it->get<double>() : fallback;
}

std::int64_t _count(const Record& record, const char* key) {
  if (!record.is_object()) return 0;
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return 0;
  // A count stored as a floating-point number is rounded to an integer instead of being treated as
  // missing.
  return it->is_number_integer() ? it->get<std::int64_t>() : vgr_v2::round_half_even_int(it->get<double>());
}

// Only a real boolean true counts; a number 1 or the string "true" reads as false.
bool _flag(const Record& record, const char* key) {
  if (!record.is_object()) return false;
  const auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

std::string _text(const Record& record, const char* key, const std::string& fallback = {}) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// An unknown key is shown as it stands, so the text is not left empty.
std::string _method_label(const std::string& key) {
  const SolidMethod* method = find_solid_method(key);
  return method ? std::string(method->label) : key;
}

std::string _mesh_size(const Record& record) {
  return format_count(_count(record, "vertex_count")) + " vertices / " + format_count(_count(record, "triangle_count")) +
         " triangles";
}

// Returns the parts only for an inversion with a non-empty array, so callers need no further check
// for emptiness. The pointer leads into info and is valid only as long as that record lives
// unchanged.
const Record* _components(const Record& info) {
  // _flag comes first because it also rejects a record that is not an object; the lookups after it
  // rely on that.
  if (!_flag(info, "inversion") || !info.contains("components") || !info["components"].is_array() ||
      info["components"].empty()) {
    return nullptr;
  }
  return &info["components"];
}

// Builds the construction line for one of three families: faceted, NURBS, and everything else,
// which is described as the direct periodic offset. A record without method_key is read as Mesh
// Solidification.
std::string _construction(const Record& info, const std::string& unit_key) {
  const std::string method = _text(info, "method_key", std::string(MESH_SOLIDIFICATION));
  const bool inversion = _flag(info, "inversion");
  if (method == FACETED_SOLID) {
    std::string grid;
    if (info.contains("grid_dimensions") && info["grid_dimensions"].is_array()) {
      // Sizes are joined in array order: [40, 40, 60] becomes "40 × 40 × 60". An entry that is not
      // an integer is written as its JSON text.
      for (const Record& size : info["grid_dimensions"]) {
        if (!grid.empty()) grid += " × ";
        grid += size.is_number_integer() ? std::to_string(size.get<std::int64_t>()) : size.dump();
      }
    }
    return "Automatic grid " + grid + "; spacing " + _display_length(_number(info, "grid_spacing_mm"), unit_key);
  }
  if (method == NURBS_SURFACE_SOLID) {
    std::string text;
    if (inversion) {
      text = "Exact OpenCascade Boolean; translated unit-cell Solid minus NURBS Surface + Solid; " +
             format_count(_count(info, "b_spline_face_count")) + " B-Spline + " +
             format_count(_count(info, "exact_offset_face_count")) + " offset + " +
             format_count(_count(info, "planar_face_count")) + " planar CAD faces; preview " +
             format_count(_count(info, "triangle_count")) + " triangles";
      const double cell_volume = _number(info, "cell_volume_mm3");
      // The percentage divides by the cell volume, so it is left out if that is missing or zero.
      // An error of 0.5 mm³ in a cell of 1000 mm³ gives 100 × 0.5 / 1000 = 0.05%.
      if (_has(info, "cell_volume_mm3") && cell_volume != 0.0) {
        text += "; volume balance error " +
                format_general(100.0 * _number(info, "volume_balance_error_mm3") / cell_volume, 3) + "%";
      }
    } else {
      text = "Direct symmetric CAD offset; " + format_count(_count(info, "outer_patch_count")) + " outer + " +
             format_count(_count(info, "inner_patch_count")) + " inner + " +
             format_count(_count(info, "boundary_patch_count")) +
             " boundary CAD faces; whole-loop smoothed boundary lofts; preview " +
             format_count(_count(info, "triangle_count")) + " triangles";
    }
    // Added in front afterwards because both variants, inverted or not, start from the same
    // surface.
    text = "Reusable midsurface: " + format_count(_count(info, "surface_patch_count")) + " B-Spline patches; then " +
           text;
    if (_count(info, "cell_boundary_corner_count") != 0) {
      text += "; " + format_count(_count(info, "cell_boundary_corner_count")) +
              " sharp unit-cell boundary corners preserved";
    }
    return text;
  }
  if (inversion) {
    return "Exact manifold Boolean; translated unit-cell volume minus the direct periodic offset; " +
           format_count(_count(info, "boundary_edge_count")) + " boundary edges closed; volume closure error " +
           format_general(_number(info, "volume_error_percent"), 6) + "%";
  }
  return "Direct periodic offset; " + format_count(_count(info, "boundary_edge_count")) + " boundary edges closed";
}

}  // namespace

// Divides by the millimetres per unit: with 10 mm to the unit, 25 mm is shown as 2.5.
std::string _display_length(double value_mm, const std::string& unit_key) {
  return format_general(value_mm / millimetres_per_unit(unit_key), 6) + " " + unit_symbol(unit_key);
}

std::string _display_volume(double volume_mm3, const std::string& unit_key) {
  const double factor = millimetres_per_unit(unit_key);
  // A volume needs the factor cubed: with 10 mm to the unit, 5000 mm³ is divided by 1000 and shown
  // as 5.
  return format_general(volume_mm3 / (factor * factor * factor), 9) + " " + unit_symbol(unit_key) + "³";
}

std::string _display_area(double area_mm2, const std::string& unit_key) {
  const double factor = millimetres_per_unit(unit_key);
  // An area needs the factor squared: with 10 mm to the unit, 600 mm² is divided by 100 and shown
  // as 6.
  return format_general(area_mm2 / (factor * factor), 9) + " " + unit_symbol(unit_key) + "²";
}

// Turns the reason of a failed limit into advice. The advice depends on the method at the time of
// the call: Mesh Solidification is told to choose another method, while any other is named as the
// one now selected, which fits the switch made by set_limit_unavailable.
std::string friendly_limit_error(const std::optional<std::string>& reason, const std::string& method) {
  const std::string fallback =
      method == MESH_SOLIDIFICATION ? std::string("Choose Faceted Solid.") : _method_label(method) + " is selected instead.";
  // The reason is matched by lower-case fragments, so rewording the messages that contain them
  // would lead to the general text at the end. A missing reason ends there too.
  const std::string text = _lower(reason.value_or(""));
  if (text.find("periodic vertex normals") != std::string::npos) {
    return "Safe Mesh Solidification limit unavailable: periodic normals could not be resolved. " + fallback;
  }
  if (text.find("offsets intersect") != std::string::npos) {
    return "No safe Mesh Solidification thickness was found because the offset layers intersect. " + fallback;
  }
  return "Maximum safe thickness: unavailable. The Mesh limit was disabled. " + fallback;
}

ThicknessInputRange thickness_input_range(const std::string& unit_key, bool limit_enabled,
                                          const std::optional<double>& maximum_safe_mm) {
  ThicknessInputRange range;
  const double factor = millimetres_per_unit(unit_key);
  range.decimals = length_decimal_places(unit_key);
  // The minimum is one step of the last decimal shown: three decimals give 0.001, none gives 1.
  // Zero is thus out of reach in the input.
  range.minimum = range.decimals == 0 ? 1.0 : std::pow(10.0, -range.decimals);
  range.maximum = 1e15;
  // The limit arrives in millimetres and is converted to the unit. It is never allowed below the
  // minimum, or the range would be reversed: a limit of 0.00002 with a minimum of 0.0001 gives
  // 0.0001 for both ends. While the maximum is unknown the range stays open.
  if (limit_enabled && maximum_safe_mm) range.maximum = std::max(range.minimum, *maximum_safe_mm / factor);
  range.minimum_mm = range.minimum * factor;
  range.maximum_mm = range.maximum * factor;
  range.tooltip = "Maximum " + std::to_string(range.decimals) + " decimal place" + (range.decimals == 1 ? "" : "s");
  return range;
}

// Transitions ---------------------------------------------------------------------------

void ThicknessPanelModel::set_model(double shortest_cell_mm) {
  has_model = true;
  // A provisional wall of 4% of the shortest edge: 10 mm gives 0.4 mm. It stands until the limit
  // is known, since automatic_default allows set_maximum_safe_thickness to replace it.
  wanted_thickness_mm = 0.04 * shortest_cell_mm;
  limit_enabled = true;
  automatic_default = true;
  maximum_safe_mm.reset();
  limit_calculating = true;
  limit_status = "calculating";
  limit_reason.reset();
  inversion = false;
}

// Forgets the old maximum but leaves the wish, the limit switch and automatic_default alone. A
// recalculation after a cancellation therefore runs with the limit still switched off until the
// user ticks it again.
void ThicknessPanelModel::set_limit_calculating() {
  maximum_safe_mm.reset();
  limit_calculating = true;
  limit_status = "calculating";
  limit_reason.reset();
}

void ThicknessPanelModel::set_maximum_safe_thickness(std::optional<double> value_mm) {
  // NaN, infinity, zero and negative values count as no limit at all, and the status below becomes
  // "unavailable".
  if (value_mm && !(std::isfinite(*value_mm) && *value_mm > 0.0)) value_mm.reset();
  maximum_safe_mm = value_mm;
  // Only a thickness the user has not touched is replaced. The flag stays true, so a later limit
  // can set the default anew until thickness_edited clears it.
  if (value_mm && automatic_default) wanted_thickness_mm = _rounded_default_thickness(*value_mm);
  limit_calculating = false;
  limit_status = value_mm ? "ready" : "unavailable";
  limit_reason.reset();
}

// Without a limit Mesh Solidification is given up for Faceted Solid. The return value tells the
// caller that the method changed and its selection has to follow.
bool ThicknessPanelModel::set_limit_unavailable(const std::optional<std::string>& reason) {
  maximum_safe_mm.reset();
  limit_calculating = false;
  limit_status = "unavailable";
  limit_reason = reason;
  limit_enabled = false;
  if (method == MESH_SOLIDIFICATION) {
    method = std::string(FACETED_SOLID);
    return true;
  }
  return false;
}

// Differs from set_limit_unavailable in keeping the method and giving a fixed reason. The limit is
// switched off because there is no maximum to apply.
void ThicknessPanelModel::set_limit_cancelled() {
  maximum_safe_mm.reset();
  limit_calculating = false;
  limit_status = "cancelled";
  limit_reason = LIMIT_CANCELLED_REASON;
  limit_enabled = false;
}

// A value in millimetres chosen on purpose; from here on a new limit may cap it in the input but
// no longer replace it.
void ThicknessPanelModel::thickness_edited(double value_mm) {
  wanted_thickness_mm = value_mm;
  automatic_default = false;
}

void ThicknessPanelModel::limit_toggled(bool enabled, double input_value_mm) {
  // The input is trusted as the wish only if no limit was active before. With the limit on it may
  // show a capped 2 mm for a wish of 5, and storing that would lose the 5.
  if (!limit_enabled) wanted_thickness_mm = input_value_mm;
  limit_enabled = enabled;
}

void ThicknessPanelModel::restore(const ThicknessState& state) {
  // The uncapped wish is preferred; the input value serves only for a state that carries none.
  wanted_thickness_mm = state.unrestricted_thickness_mm.value_or(state.thickness_mm);
  limit_enabled = state.limit_enabled;
  maximum_safe_mm = state.maximum_safe_mm;
  automatic_default = state.automatic_default;
  limit_status = state.limit_status;
  limit_reason = state.limit_reason;
  inversion = state.inversion;
  // The flag is not part of the saved state and is derived from the status, so the two cannot
  // disagree after a restore.
  limit_calculating = state.limit_status == "calculating";
  method = state.method;
}

// Records both thicknesses: the value from the input, which a limit may have capped, and the
// uncapped wish that restore needs.
ThicknessState ThicknessPanelModel::state(double input_value_mm) const {
  ThicknessState result;
  result.thickness_mm = input_value_mm;
  result.method = method;
  result.limit_enabled = limit_enabled;
  result.maximum_safe_mm = maximum_safe_mm;
  result.unrestricted_thickness_mm = wanted_thickness_mm;
  result.automatic_default = automatic_default;
  result.limit_status = limit_status;
  result.limit_reason = limit_reason;
  // The model keeps the user's inversion choice while a method without inversion is selected, but
  // reports it as off. Switching back brings the choice into effect again.
  result.inversion = inversion && inversion_offered();
  return result;
}

std::string ThicknessPanelModel::limit_note() const {
  std::string text;
  // Calculating and cancelled are tested first because neither has a maximum, and the third branch
  // would otherwise report them as failures.
  if (limit_calculating) {
    text = "Maximum safe thickness: calculating…";
  } else if (limit_status == "cancelled") {
    text = "Safe-thickness calculation cancelled.";
  } else if (!maximum_safe_mm) {
    text = friendly_limit_error(limit_reason, method);
  } else {
    text = "Maximum safe thickness: " + _display_length(*maximum_safe_mm, unit_key);
  }
  // The suffix is left out after a cancellation or failure, where the message already says that no
  // limit applies.
  if (!limit_enabled && limit_status != "cancelled" && limit_status != "unavailable") text += " (limit disabled)";
  return text;
}

bool ThicknessPanelModel::limit_box_enabled() const {
  // After a cancellation or failure there is no maximum to switch on, so the box stays locked
  // until set_limit_calculating changes the status.
  return has_model && controls_enabled && limit_status != "cancelled" && limit_status != "unavailable";
}

bool ThicknessPanelModel::generate_enabled() const {
  // A running calculation holds back generation only while the limit is on; switching it off makes
  // generation available at once.
  return has_model && controls_enabled && (!limit_calculating || !limit_enabled);
}

bool ThicknessPanelModel::inversion_offered() const {
  return method == MESH_SOLIDIFICATION || method == NURBS_SURFACE_SOLID;
}

bool ThicknessPanelModel::volume_fraction_offered() const {
  return work_mode == "mesh" && method == MESH_SOLIDIFICATION;
}

bool ThicknessPanelModel::volume_fraction_search_enabled(double target) const {
  // The search finds the safe range itself: it need not wait for the limit.
  return volume_fraction_offered() && has_model && controls_enabled && target > 0.0 && target < 1.0;
}

// Result texts -------------------------------------------------------------------------

ThicknessResultTexts thickness_result_texts(const Record& info, const std::string& unit_key) {
  // Each field is read with a default, so a record that lacks a value shows zero for it.
  ThicknessResultTexts texts;
  const std::string method = _text(info, "method_key", std::string(MESH_SOLIDIFICATION));
  const bool inversion = _flag(info, "inversion");
  // The panel compares its status label with exactly this word to decide whether a solid can be
  // removed.
  texts.status = "Ready";
  texts.representation = _method_label(method);
  texts.material_region = inversion ? "Unit cell minus thickened surface" : "Thickened surface";
  texts.construction = _construction(info, unit_key);
  texts.display_mesh = _mesh_size(info);
  texts.volume = _display_volume(_number(info, "volume_mm3"), unit_key);
  texts.volume_fraction = format_volume_fraction(info);
  const std::int64_t components = _count(info, "component_count");
  // The wording is chosen by method, and the component count is the only value taken from the
  // record: 1 gives "1 solid component", 3 gives "3 solid components".
  texts.validation = std::string(method == NURBS_SURFACE_SOLID ? "valid curved CAD B-Rep; closed shells; "
                                                               : "watertight; manifold; consistent winding; ") +
                     std::to_string(components) + " solid component" + (components == 1 ? "" : "s");
  const SolidMethod* table_entry = find_solid_method(method);
  texts.export_label = table_entry ? std::string(table_entry->export_label) : DASH;
  texts.calculation_time = vgr_v2::format_fixed(_number(info, "elapsed_seconds"), 3) + " s";
  return texts;
}

// An empty list means there are no separate parts, and the panel then hides its parts card.
// Otherwise the order matches the component array, so a label's position is the index that
// solid_part_texts expects.
std::vector<std::string> solid_part_labels(const Record& info) {
  std::vector<std::string> labels;
  const Record* parts = _components(info);
  if (parts == nullptr) return labels;
  const bool nurbs = _text(info, "method_key") == NURBS_SURFACE_SOLID;
  for (std::size_t i = 0; i < parts->size(); ++i) {
    const Record& part = (*parts)[i];
    const std::string detail = nurbs && _has(part, "cad_face_count")
                                   ? format_count(_count(part, "cad_face_count")) + " CAD faces"
                                   : format_count(_count(part, "triangle_count")) + " triangles";
    // Labels count from 1 while indexes start at 0, so index 0 is shown as "Part 1".
    labels.push_back("Part " + std::to_string(i + 1) + " · " + detail);
  }
  return labels;
}

SolidPartTexts solid_part_texts(const Record& info, int index, const std::string& unit_key) {
  SolidPartTexts texts;
  const Record* parts = _components(info);
  if (parts == nullptr) return texts;
  // -1 stands for all parts together. The volume and mesh size come from the whole record, while
  // the area is added up from the parts. exportable is not set here, since only a single part can
  // be exported this way.
  if (index == -1) {
    double area = 0.0;
    for (const Record& part : *parts) area += _number(part, "area_mm2");
    texts.volume = _display_volume(_number(info, "volume_mm3"), unit_key);
    texts.area = _display_area(area, unit_key);
    texts.display_mesh = _mesh_size(info);
    return texts;
  }
  // An index left over from an earlier solid with more parts returns the default texts instead of
  // reading past the array.
  if (index < 0 || index >= static_cast<int>(parts->size())) return texts;
  const Record& part = (*parts)[static_cast<std::size_t>(index)];
  texts.volume = _display_volume(_number(part, "volume_mm3"), unit_key);
  texts.area = _display_area(_number(part, "area_mm2"), unit_key);
  // A part with a CAD face count is described by those faces and its preview triangles; other
  // parts show vertices and triangles.
  texts.display_mesh = _has(part, "cad_face_count")
                           ? format_count(_count(part, "cad_face_count")) + " CAD faces / " +
                                 format_count(_count(part, "triangle_count")) + " preview triangles"
                           : _mesh_size(part);
  texts.exportable = true;
  return texts;
}

// Both branches have to return four entries in the same order, because the panel assigns them to
// its labels by position.
std::vector<std::string> nurbs_surface_texts(const Record& info, const std::string& unit_key) {
  if (!info.is_object()) return {"Not generated", DASH, DASH, "NURBS Surface STEP"};
  return {"Ready", format_count(_count(info, "nurbs_patch_count")) + " B-Spline patches",
          "max " + _display_length(_number(info, "approximation_max_mm"), unit_key) + ", RMS " +
              _display_length(_number(info, "approximation_rms_mm"), unit_key),
          "Open NURBS Surface STEP"};
}

}  // namespace vgr_app
