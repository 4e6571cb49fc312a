#pragma once
// The Wolfram Language source file of a Fourier formula: one association with
// the model and its approximation report, the field function, conversions
// between fractional and Cartesian coordinates, two contour plots and,
// optionally, the reference triangle mesh.
#include <cstdint>
#include <filesystem>
#include <string>

#include <Eigen/Core>

#include "vgr_app/formula/fourier_formula.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {

// The file text ("\n" line ends). `reference_mesh` (may be null) is the
// smoothed surface already moved by the translation's offset. Throws
// std::invalid_argument for any non-finite number.
std::string wolfram_language_text(const FourierFormulaModel& model,
                                  const vgr_v2::TriangleMesh* reference_mesh = nullptr);

// Writes the text to `output_path` through a temporary sibling (parent
// folders created) and returns the written file's size in bytes. Nothing is
// written when the text cannot be made; file-system failures propagate.
std::uintmax_t export_wolfram_language(const FourierFormulaModel& model, const std::filesystem::path& output_path,
                                       const vgr_v2::TriangleMesh* reference_mesh = nullptr);

// printf "%.17g" with Wolfram's exponent form: 1e-7 -> 9.9999999999999995*^-08.
std::string _wl_real(double value);
// In double quotes; backslashes and double quotes escaped, nothing else.
std::string _wl_string(const std::string& text);
// A number as written in the file: reals by _wl_real, integers in decimal.
std::string _wl_number(double value);
std::string _wl_number(std::int64_t value);
// {a,b,...} for a vector (row or column), {{..},{..}} row by row for a
// matrix; reals or integers after the scalar type.
template <class Derived>
std::string _wl_array(const Eigen::DenseBase<Derived>& values) {
  const auto list = [](auto&& elements, Eigen::Index count) {
    std::string text = "{";
    for (Eigen::Index i = 0; i < count; ++i) {
      if (i > 0) text += ",";
      text += elements(i);
    }
    return text + "}";
  };
  if constexpr (Derived::IsVectorAtCompileTime) {
    return list([&](Eigen::Index i) { return _wl_number(values(i)); }, values.size());
  } else {
    return list(
        [&](Eigen::Index r) {
          return list([&](Eigen::Index c) { return _wl_number(values(r, c)); }, values.cols());
        },
        values.rows());
  }
}

}  // namespace vgr_app
