#pragma once
// The values of the Info page, keyed as its fields.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vgr_v2/types.hpp"

namespace vgr_v2 {
class TPS;
struct TriangleMesh;
}

namespace vgr_app {

// The Info page's cards: (title, [(key, caption)]) in display order.
struct InformationField {
  const char* key;
  const char* caption;
};
struct InformationCardFields {
  const char* title;
  std::vector<InformationField> fields;
};
const std::vector<InformationCardFields>& information_cards();

struct InformationInput {
  std::string file_name;  // the display name
  const vgr_v2::TPS* surface = nullptr;
  const vgr_v2::TriangleMesh* source_mesh = nullptr;
  const vgr_v2::TriangleMesh* smoothed_mesh = nullptr;  // null before smoothing
  int surface_count = 0;
  std::string display_unit = "mm";
  std::optional<double> absolute_mean_curvature;  // per mm
  std::optional<double> rms_curvature;
  // The current cell; without it the specific surface shows "—".
  std::optional<vgr_v2::CellMatrix> cell_matrix;
};

// "available after smoothing" when missing, else the curvature in the unit
// with 6 significant digits: "0.5 mm⁻¹".
std::string format_curvature(std::optional<double> curvature_per_mm, const std::string& unit_key);

// (key, value) for every field; the surface and source mesh must be given.
std::vector<std::pair<std::string, std::string>> information_texts(const InformationInput& input);

}  // namespace vgr_app
