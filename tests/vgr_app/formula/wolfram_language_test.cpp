// The Wolfram Language file: number and string forms, the whole text against
// a file written by hand, the written file, and the field it defines read
// back and evaluated independently of the program.
#include "vgr_app/formula/wolfram_language.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/vgr_app/formula/nodal_surface_fixture.hpp"

namespace vgr_app {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that the tests compare exact bytes, line ends included. A file that
// can't be opened gives an empty string rather than an error, so a caller that needs the file has
// to check for that itself.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Erases the first occurrence of `part`. If it is absent the test is marked failed and the text
// comes back unchanged, so the comparison that follows still runs and shows the difference.
std::string without(std::string text, const std::string& part) {
  const auto at = text.find(part);
  EXPECT_NE(at, std::string::npos) << part;
  if (at != std::string::npos) text.erase(at, part.size());
  return text;
}

// The values are picked to reach different output forms: plain and exponent reals, a cell matrix
// with an off-diagonal term, and a name that needs escaping. The hand-written file holds the same
// numbers, so a change here needs the same change there.
FourierFormulaModel small_model() {
  FourierFormulaModel model;
  model.wave_vectors.resize(2, 3);
  model.wave_vectors << 0, 0, 1, 1, -1, 0;
  model.constant = 1.0;
  model.cosine_coefficients = Eigen::Vector2d(-0.5, 0.1);
  // Both sine coefficients need the `*^` exponent form, one with a negative and one with a
  // positive exponent.
  model.sine_coefficients = Eigen::Vector2d(1e-7, 2.5e20);
  model.cell_matrix << 10, 0, 0, 0.5, 11, 0, 0, 0, 12.25;
  model.fractional_offset << 0.25, 0.0, -0.125;
  model.fractional_upper << 1.5, 0.5, 0.5;
  model.source_name = "a\"b\\c";
  model.surface_name = "gyroid";
  model.quality = "compact";
  model.maximum_order = 1;
  model.sample_count = 1200;
  model.coefficient_count = 5;
  model.rms_error_mm = 0.01;
  model.maximum_error_mm = 0.1;
  model.median_normal_alignment = 0.995;
  model.elapsed_seconds = 0.25;
  return model;
}

// The face indices are zero-based here, while the written file counts from one: 0, 1, 2 is
// expected as {{1,2,3}}.
vgr_v2::TriangleMesh one_triangle() {
  vgr_v2::TriangleMesh mesh;
  mesh.vertices.resize(3, 3);
  mesh.vertices << 0, 0, 0, 1, 0, 0, 0, 1.5, 0;
  mesh.faces.resize(1, 3);
  mesh.faces << 0, 1, 2;
  return mesh;
}

TEST(WolframLanguageTest, NumbersStringsAndArrays) {
  // Reals carry up to 17 significant digits, enough to restore the same double, which is why 0.1
  // shows its rounding tail. A negative exponent keeps its two digits (`*^-08`), and a positive
  // one loses its plus sign (`*^20`).
  const std::vector<std::pair<double, std::string>> reals{
      {0.5, "0.5"},   {1.0, "1"},   {-0.5, "-0.5"}, {0.1, "0.10000000000000001"}, {1e-7, "9.9999999999999995*^-08"},
      {2.5e20, "2.5*^20"}, {-3e-300, "-3.0000000000000002*^-300"}};
  for (const auto& [value, text] : reals) EXPECT_EQ(_wl_real(value), text) << value;
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    try {
      _wl_real(bad);
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Wolfram export does not support non-finite values.");
    }
  }
  EXPECT_EQ(_wl_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // Only quotes and backslashes are escaped in these strings; the line break and the multi-byte
  // dash pass through as they are.
  EXPECT_EQ(_wl_string("Poor fit — try\nDetailed"), "\"Poor fit — try\nDetailed\"");
  EXPECT_EQ(_wl_array(vgr_v2::CellMatrix::Identity()), "{{1,0,0},{0,1,0},{0,0,1}}");
  vgr_v2::Indices integers(2, 3);
  integers << -1, 0, 2, 3, -40, 5;
  EXPECT_EQ(_wl_array(integers), "{{-1,0,2},{3,-40,5}}");
  // An empty vector still has to give a valid list, not an empty string.
  EXPECT_EQ(_wl_array(Eigen::VectorXd(0)), "{}");
}

TEST(WolframLanguageTest, WholeTextMatchesTheHandWrittenFile) {
  const std::string expected = read_file(fs::path(VGR_TEST_DATA_DIR) / "formula" / "small_model.wl");
  // Stops here if the data file is missing, since read_file would return an empty string and the
  // later comparisons would only add noise.
  ASSERT_FALSE(expected.empty());
  const FourierFormulaModel model = small_model();
  const vgr_v2::TriangleMesh mesh = one_triangle();
  EXPECT_EQ(wolfram_language_text(model, &mesh), expected);

  // Without the mesh: no reference entries and no mesh function, but the
  // ClearAll list still names it.
  std::string plain = without(expected, ",\n  \"ReferenceVertices\" -> {{0,0,0},{1,0,0},{0,1.5,0}},\n"
                                        "  \"ReferenceFaces\" -> {{1,2,3}}");
  plain = without(plain, "\nVugra3DReferenceMesh[] := MeshRegion[Vugra3DModel[\"ReferenceVertices\"], "
                         "Triangle /@ Vugra3DModel[\"ReferenceFaces\"]];\n");
  // The expected text is cut from the hand-written file instead of being a second file, so the two
  // forms can't drift apart.
  EXPECT_EQ(wolfram_language_text(model), plain);
  EXPECT_TRUE(plain.ends_with("];\n\nVugra3DModel\n"));

  // The profile decides the plot points and the quality label.
  FourierFormulaModel detailed = model;
  detailed.quality = "detailed";
  // The small model's 0.995 is replaced by 0.5 to bring out the poor-fit label; the quality label
  // and the fit label are separate entries.
  detailed.median_normal_alignment = 0.5;
  const std::string text = wolfram_language_text(detailed);
  EXPECT_NE(text.find("PlotPoints -> 68,"), std::string::npos);
  EXPECT_NE(text.find("\"Quality\" -> \"Detailed\",\n"), std::string::npos);
  EXPECT_NE(text.find("\"FitQuality\" -> \"Poor fit — Fourier model unsuitable\",\n"), std::string::npos);
  // An unknown profile name is not an error: it falls back to the Balanced label and 52 plot
  // points.
  detailed.quality = "other";
  EXPECT_NE(wolfram_language_text(detailed).find("PlotPoints -> 52,"), std::string::npos);
  EXPECT_NE(wolfram_language_text(detailed).find("\"Quality\" -> \"Balanced\",\n"), std::string::npos);
}

TEST(WolframLanguageTest, ExportWritesTheTextThroughATemporarySibling) {
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  const fs::path folder = directory.path().toStdString();
  // Neither `new` nor `deeper` exists yet, so the export has to create the parent directories.
  const fs::path target = folder / "new" / "deeper" / "formula.wl";
  FourierFormulaModel model = small_model();
  model.median_normal_alignment = 0.5;  // a label with a multi-byte dash
  const std::uintmax_t size = export_wolfram_language(model, target);
  const std::string text = wolfram_language_text(model);
  // The size is in bytes. The dash takes three bytes in UTF-8, so a count of characters would come
  // out smaller and fail here.
  EXPECT_EQ(size, text.size());
  EXPECT_EQ(read_file(target), text);
  EXPECT_NE(text.find("—"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);

  // A non-finite number fails before anything is written: the old file
  // stays and no temporary is left.
  model.sine_coefficients(1) = std::numeric_limits<double>::quiet_NaN();
  // The target already holds the good text from the first export, which lets the next line show
  // that a failed export leaves it untouched.
  EXPECT_THROW(export_wolfram_language(model, target), std::invalid_argument);
  EXPECT_EQ(read_file(target), text);
  const vgr_v2::TriangleMesh mesh = one_triangle();
  vgr_v2::TriangleMesh bad_mesh = mesh;
  bad_mesh.vertices(2, 1) = std::numeric_limits<double>::infinity();
  // Infinity in a mesh vertex has to be refused like one in the model, here with a target that
  // does not exist before the call.
  EXPECT_THROW(export_wolfram_language(small_model(), folder / "mesh.wl", &bad_mesh), std::invalid_argument);
  EXPECT_FALSE(fs::exists(folder / "mesh.wl"));
  std::vector<fs::path> names;
  // Walks the whole tree, so a leftover temporary is found next to either target, whatever its
  // name.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(entry.path());
  }
  EXPECT_EQ(names, std::vector<fs::path>{target});
}

// The numbers of an association entry `"key" -> {...}` or `"key" -> x` of
// the file, read the way Wolfram reads them (*^ is the exponent).
std::vector<double> entry_numbers(const std::string& text, const std::string& key) {
  const std::string head = "\"" + key + "\" -> ";
  const auto start = text.find(head);
  // A missing key gives an empty vector; the size assertions in the caller turn that into a
  // failure.
  if (start == std::string::npos) return {};
  // The entry has to stand on one line. Its trailing comma is turned into a blank below along with
  // the braces.
  const auto end = text.find('\n', start);
  std::string value = text.substr(start + head.size(), end - start - head.size());
  // Turns `9.5*^-08` into `9.5e-08`, which strtod can read. Each pass removes one marker, so the
  // loop ends.
  for (auto at = value.find("*^"); at != std::string::npos; at = value.find("*^")) value.replace(at, 2, "e");
  // Flattens nested lists row by row: {{0,0,1},{1,-1,0}} becomes the six numbers 0 0 1 1 -1 0.
  for (char& c : value) {
    if (c == '{' || c == '}' || c == ',') c = ' ';
  }
  std::istringstream numbers(value);
  std::vector<double> result;
  for (std::string word; numbers >> word;) result.push_back(std::strtod(word.c_str(), nullptr));
  return result;
}

TEST(WolframLanguageTest, WrittenFieldEvaluatesToTheFittedValues) {
  const vgr_v2::CellMatrix cell = vgr_v2::CellMatrix::Identity() * 10.0;
  const vgr_v2::Point offset(0.25, -0.1, 0.4);
  const FourierFormulaModel model = fit_periodic_fourier(testing::nodal_gyroid_mesh(6, cell), cell,
                                                         {"compact", false}, offset);
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  const fs::path path = fs::path(directory.path().toStdString()) / "fit.wl";
  export_wolfram_language(model, path);
  const std::string text = read_file(path);

  const std::vector<double> vectors = entry_numbers(text, "WaveVectors");
  const std::vector<double> constant = entry_numbers(text, "Constant");
  const std::vector<double> cosines = entry_numbers(text, "CosCoefficients");
  const std::vector<double> sines = entry_numbers(text, "SinCoefficients");
  const std::vector<double> shift = entry_numbers(text, "FractionalOffset");
  // The sizes are asserted, not just expected, because the loops below index these vectors without
  // further checks.
  ASSERT_EQ(vectors.size(), 3 * 62u);
  ASSERT_EQ(constant.size(), 1u);
  ASSERT_EQ(cosines.size(), 62u);
  ASSERT_EQ(sines.size(), 62u);
  ASSERT_EQ(shift.size(), 3u);

  // Vugra3DF[u, v, w] with q = {u, v, w} - offset, summed as the file says.
  const vgr_v2::Points points = vgr_v2::Points::Random(20, 3) * 0.9;
  const vgr_v2::Points shifted = points.rowwise() - offset;
  // The program gets points with the offset already subtracted, while the loop below subtracts the
  // offset read from the file, so a wrong FractionalOffset entry shows up as a mismatch.
  const Eigen::VectorXd fitted = _evaluate_with_fractional_gradient(model, shifted).first;
  for (Eigen::Index p = 0; p < points.rows(); ++p) {
    double field = constant[0];
    for (std::size_t j = 0; j < cosines.size(); ++j) {
      double dot = 0.0;
      // Wave vector j occupies entries 3j to 3j + 2 of the flattened list.
      for (int axis = 0; axis < 3; ++axis) dot += vectors[3 * j + axis] * (points(p, axis) - shift[axis]);
      const double phase = 2.0 * std::numbers::pi * dot;
      field += cosines[j] * std::cos(phase) + sines[j] * std::sin(phase);
    }
    // The tolerance is relative for large values and does not drop below 1e-12 where the field
    // passes through zero.
    EXPECT_NEAR(field, fitted(p), 1e-12 * (1.0 + std::abs(field))) << p;
  }
}

}  // namespace
}  // namespace vgr_app
