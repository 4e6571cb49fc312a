#pragma once
// The colours of the 3D view and its surface colouring mode, persisted in the
// settings group "visualization".
#include <string>

class QSettings;

namespace vgr_app {

inline constexpr const char* SOLID_COLORING = "solid";
inline constexpr const char* CURVATURE_COLORING = "absolute_mean_curvature";

struct VisualizationPalette {
  // Colours are "#" followed by six hexadecimal digits.
  std::string original{"#888888"};
  std::string smoothed{"#F1B979"};
  std::string solid{"#d97b42"};
  std::string cell{"#FFC107"};
  std::string mesh_edges{"#0A0D0F"};
  std::string background_top{"#2A2A2A"};
  std::string background_bottom{"#161616"};
  std::string coloring_mode{SOLID_COLORING};

  bool operator==(const VisualizationPalette&) const = default;

  // Absent keys keep their defaults.
  static VisualizationPalette load(QSettings& settings);
  void save(QSettings& settings) const;
};

}  // namespace vgr_app
