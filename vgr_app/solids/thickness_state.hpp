#pragma once
// The thickness panel without its widgets: the settings record sent with
// every solid request and kept per work mode, the panel's limit state and its
// transitions, and every text the panel shows. The widget only places these.
#include <QMetaType>
#include <optional>
#include <string>
#include <vector>

#include "vgr_v2/record.hpp"

namespace vgr_app {

// The panel's settings, compared by value.
struct ThicknessState {
  double thickness_mm = 0.0;  // the input's value after clamping to the limit
  std::string method{"mesh"};
  bool limit_enabled = true;
  std::optional<double> maximum_safe_mm;
  std::optional<double> unrestricted_thickness_mm;  // what was asked for before clamping
  bool automatic_default = true;
  std::string limit_status{"pending"};  // pending, calculating, ready, unavailable, cancelled
  std::optional<std::string> limit_reason;
  bool inversion = false;

  bool operator==(const ThicknessState&) const = default;
};

inline constexpr const char* LIMIT_CANCELLED_REASON = "Safe-thickness calculation was cancelled.";

// A length, volume or area in the display unit: 6 (lengths) or 9 significant
// digits, a space and the unit's symbol ("³" and "²" for volume and area).
std::string _display_length(double value_mm, const std::string& unit_key);
std::string _display_volume(double volume_mm3, const std::string& unit_key);
std::string _display_area(double area_mm2, const std::string& unit_key);

// The limit note for a failed search, by the failure text and the method now
// selected.
std::string friendly_limit_error(const std::optional<std::string>& reason, const std::string& method);

// The thickness input's range and form in a display unit.
struct ThicknessInputRange {
  int decimals = 4;
  double minimum_mm = 0.0;  // in millimetres, like the maximum
  double maximum_mm = 1e15;
  double minimum = 0.0;     // in the display unit
  double maximum = 1e15;
  std::string tooltip;
};
ThicknessInputRange thickness_input_range(const std::string& unit_key, bool limit_enabled,
                                          const std::optional<double>& maximum_safe_mm);

// Everything of the panel that is not a widget. The transitions are those
// the main window drives; `state(input_mm)` is the record the panel sends.
struct ThicknessPanelModel {
  std::string unit_key{"mm"};
  double wanted_thickness_mm = 1.0;
  bool has_model = false;
  bool controls_enabled = false;
  std::string work_mode{"mesh"};
  std::string method{"mesh"};
  bool inversion = false;
  bool limit_enabled = true;
  std::optional<double> maximum_safe_mm;
  bool limit_calculating = false;
  bool automatic_default = true;
  std::string limit_status{"pending"};
  std::optional<std::string> limit_reason;

  // A new structure whose shortest cell length is `shortest_cell_mm`.
  void set_model(double shortest_cell_mm);
  void set_limit_calculating();
  void set_maximum_safe_thickness(std::optional<double> value_mm);
  // Returns true when the method was switched from "mesh" to "faceted".
  bool set_limit_unavailable(const std::optional<std::string>& reason);
  void set_limit_cancelled();
  // A user edit of the input (value in mm) and of the limit box.
  void thickness_edited(double value_mm);
  void limit_toggled(bool enabled, double input_value_mm);
  // Takes the settings of a stored state.
  void restore(const ThicknessState& state);

  ThicknessState state(double input_value_mm) const;
  std::string limit_note() const;
  bool limit_box_enabled() const;
  bool generate_enabled() const;
  bool inversion_offered() const;
  // The search for a target volume fraction runs Mesh Solidification only.
  bool volume_fraction_offered() const;
  // The search needs the same as a solid, and a target that is a fraction.
  bool volume_fraction_search_enabled(double target) const;
};

// The optional search of the thickness for a target volume fraction.
inline constexpr const char* VOLUME_FRACTION_CAPTION = "Target volume fraction";
inline constexpr const char* FIND_THICKNESS_LABEL = "Find thickness";
inline constexpr const char* VOLUME_FRACTION_TOOLTIP =
    "Find the Mesh Solidification thickness whose solid (or, with Inversion, whose inversion) fills this share of the "
    "unit cell, and generate that solid";
// The target's input: a share between 0 and 1 with three decimals.
inline constexpr double VOLUME_FRACTION_INPUT_MINIMUM = 0.001;
inline constexpr double VOLUME_FRACTION_INPUT_MAXIMUM = 0.999;
inline constexpr double VOLUME_FRACTION_INPUT_DEFAULT = 0.2;

// The texts of the "Solid result" card for a generator's record.
struct ThicknessResultTexts {
  std::string status;
  std::string representation;
  std::string material_region;
  std::string construction;
  std::string display_mesh;
  std::string volume;
  std::string volume_fraction;
  std::string validation;
  std::string export_label;
  std::string calculation_time;
};
ThicknessResultTexts thickness_result_texts(const vgr_v2::Record& info, const std::string& unit_key);

// "Part 1 · 1,234 triangles", ... for an inversion result with parts; empty
// for any other result.
std::vector<std::string> solid_part_labels(const vgr_v2::Record& info);

// The "Inversion parts" values for the part `index` (-1 for all parts).
struct SolidPartTexts {
  std::string volume{"—"};
  std::string area{"—"};
  std::string display_mesh{"—"};
  bool exportable = false;  // one part is selected
};
SolidPartTexts solid_part_texts(const vgr_v2::Record& info, int index, const std::string& unit_key);

// The NURBS surface card: status, CAD patches, fit accuracy, export.
std::vector<std::string> nurbs_surface_texts(const vgr_v2::Record& info, const std::string& unit_key);

}  // namespace vgr_app

Q_DECLARE_METATYPE(vgr_app::ThicknessState)
