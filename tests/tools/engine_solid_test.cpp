// `vugra3d-engine solid` and `safe-thickness` run as programs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/engine_usage.hpp"
#include "tests/tools/run_process.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/record.hpp"

namespace {

namespace fs = std::filesystem;
using vgr_test::run_process;
using vgr_v2::Record;

const std::string TOOL = VGR_ENGINE_TOOL;
const fs::path SAMPLES = VGR_SAMPLES_DIR;

// Gives the full path of a sample as a string, ready for a command line.
std::string sample(const char* name) { return (SAMPLES / name).string(); }

TEST(EngineSolid, InversionRecordAndBinaryStlOverATranslation) {
  const fs::path stl = fs::temp_directory_path() / ("vgr_solid_" + std::to_string(::getpid()) + ".stl");
  // The inversion is built over two cells, so this run covers tiling and the complementary solid
  // together.
  const auto result = run_process({TOOL, "solid", sample("schwarz_p.lqx"), "--thickness", "0.5", "--inversion",
                                   "--translation", "2,1,1", "--json", "--stl", stl.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const Record record = Record::parse(result.out);
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "smoothing_seconds", "info"}));
  const Record& info = record["info"];
  EXPECT_EQ(info["boolean_engine"], "CGAL");
  // Two cells of 1000 mm3 each: the volume in the record covers the whole tiled block, not a
  // single cell.
  EXPECT_NEAR(info["unit_cell_volume_mm3"].get<double>(), 2000.0, 1e-9);
  // The error is in percent, so the bound of 1e-6 allows a relative difference of 1e-8.
  EXPECT_LT(info["volume_error_percent"].get<double>(), 1e-6);
  EXPECT_GT(info["mid_surface_triangles"].get<std::int64_t>(), 0);
  ASSERT_TRUE(fs::exists(stl));
  // The size follows from the binary STL layout: 84 bytes of header and count, then 50 for each
  // triangle of the solid.
  EXPECT_EQ(fs::file_size(stl), 84u + 50u * info["triangle_count"].get<std::uint64_t>());
  fs::remove(stl);

  // The second run leaves out --json and --inversion, to check the text report on a cell that is
  // not rectangular.
  const auto text = run_process({TOOL, "solid", sample("oblique_gyroid.lqx"), "--thickness", "0.2"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.rfind("oblique_gyroid_#1 — Mesh Solidification\n", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("\nValidation: watertight; manifold; consistent winding; "), std::string::npos);
}

// Separates two kinds of failure: a well-formed request that cannot be met exits with 1, and a
// command line that makes no sense exits with 2.
TEST(EngineSolid, FailuresGiveTheMessageAndUsageErrorsExitWithTwo) {
  struct Failure {
    std::vector<std::string> arguments;
    std::string message;
  };
  // "nan" parses as a number and so gets as far as the thickness check, whereas "x" further down
  // is a usage error. The last message stops at the bracket because figures follow it; 100 * 100 *
  // 100 asks for a million copies.
  const std::vector<Failure> failures{
      {{"--thickness", "0"}, "Thickness must be a positive finite value.\n"},
      {{"--thickness", "nan"}, "Thickness must be a positive finite value.\n"},
      {{"--thickness", "0.5", "--translation", "100,100,100"},
       "The translated surface is too large for thickness generation ("},
  };
  for (const auto& failure : failures) {
    std::vector<std::string> command{TOOL, "solid", sample("schwarz_p.lqx")};
    command.insert(command.end(), failure.arguments.begin(), failure.arguments.end());
    const auto result = run_process(command);
    EXPECT_EQ(result.status, 1) << failure.message;
    // The expected text has to stand at the very start of standard error, but more may follow it.
    EXPECT_EQ(result.err.rfind(failure.message, 0), 0u) << result.err;
  }
  // The flat squares of the Petrie-Coxeter polyhedron lie in the cell faces,
  // where their layers overlap.
  const auto crossing = run_process({TOOL, "solid", sample("petrie_coxeter.lqx"), "--thickness", "0.1"});
  EXPECT_EQ(crossing.status, 1);
  // The whole message is compared here, since it contains no figures that depend on the sample.
  EXPECT_EQ(crossing.err, "The inner and outer offsets intersect. Reduce the thickness or use Faceted Solid.\n");
  const auto missing = run_process({TOOL, "solid", "no-such-file.lqx", "--thickness", "1", "--json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(Record::parse(missing.out)["kind"], "FileNotFoundError");

  // Several of these options are valid elsewhere and are refused for their combination: faceted
  // with --inversion, --step without faceted, and --thickness for safe-thickness, which works out
  // a thickness itself. The first case gives neither a thickness nor a volume fraction.
  vgr_test::expect_usage_errors(
      TOOL, {{"solid", sample("gyroid.lqx")},
             {"solid", sample("gyroid.lqx"), "--thickness", "1", "--method", "nurbs"},
             {"solid", sample("gyroid.lqx"), "--thickness", "1", "--method", "faceted", "--inversion"},
             {"solid", sample("gyroid.lqx"), "--thickness", "1", "--step", "out.step"},
             {"solid", sample("gyroid.lqx"), "--thickness", "x"},
             {"solid", sample("gyroid.lqx"), "--thickness", "1", "--translation", "0,1,1"},
             {"solid", sample("gyroid.lqx"), "--thickness", "1", "--offset", "1,2"},
             {"solid", sample("gyroid.lqx"), "--thickness", "1", "--structure", "2"},
             {"safe-thickness", sample("gyroid.lqx"), "--thickness", "1"}});
  // Two of the commands above are run again to check that the message tells the user what is
  // allowed.
  const auto method = run_process({TOOL, "solid", sample("gyroid.lqx"), "--thickness", "1", "--method", "nurbs"});
  EXPECT_NE(method.err.find("(available: mesh, faceted)"), std::string::npos) << method.err;
  const auto step = run_process({TOOL, "solid", sample("gyroid.lqx"), "--thickness", "1", "--step", "out.step"});
  EXPECT_NE(step.err.find("--step needs --method faceted"), std::string::npos) << step.err;
}

TEST(EngineSolid, FacetedSolidWithAVerifiedStepFile) {
  const fs::path folder = fs::temp_directory_path() / ("vgr_faceted_" + std::to_string(::getpid()));
  // The folder must start empty, because the listings below expect exactly one file in it.
  fs::remove_all(folder);
  fs::create_directories(folder);
  // A thick wall keeps the solid small (a few thousand triangles).
  const fs::path step = folder / "schwarz_p.step";
  const auto result = run_process({TOOL, "solid", sample("schwarz_p.lqx"), "--thickness", "4", "--method", "faceted",
                                   "--step", step.string(), "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  const Record record = Record::parse(result.out);
  EXPECT_EQ(record["info"]["method_key"], "faceted");
  EXPECT_GT(record["info"]["mid_surface_triangles"].get<std::int64_t>(), 0);
  const Record& written = record["step"];
  // The STEP export starts from the same solid that the info describes, so its source count equals
  // the solid's triangle count.
  EXPECT_EQ(written["source_triangles"], record["info"]["triangle_count"]);
  // The STEP file has a ceiling of its own for triangles, apart from the count of the solid it was
  // made from.
  EXPECT_LE(written["step_triangles"].get<std::int64_t>(), 25000);
  // Each solid written has to be among those verified, so a partly verified file fails.
  EXPECT_EQ(written["solid_count"], written["verified_solid_count"]);
  std::vector<fs::path> files;
  // The order of a directory_iterator is unspecified, so this comparison works because a single
  // entry is expected; with more files the list would need sorting.
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  EXPECT_EQ(files, std::vector<fs::path>{step});  // no temporary left
  EXPECT_GT(fs::file_size(step), 1000u);

  // A target that cannot be written fails with exit 1 and leaves the folder
  // as it was.
  const auto blocked = run_process({TOOL, "solid", sample("schwarz_p.lqx"), "--thickness", "4", "--method",
                                    "faceted", "--step", (step / "inside.step").string()});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_FALSE(blocked.err.empty());
  // The list is filled a second time and has to be emptied first. The earlier STEP file must still
  // be there, alone.
  files.clear();
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  EXPECT_EQ(files, std::vector<fs::path>{step});

  // The expected grid follows from the span: 18 / 0.8 = 22.5 intervals, rounded up to 23, need 24
  // samples, and the spacing becomes 18 / 23 = 0.782609 mm.
  const auto text = run_process({TOOL, "solid", sample("schwarz_p.lqx"), "--thickness", "4", "--method", "faceted"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.rfind("schwarz_p_#1 — Faceted Solid\nMaterial region: Thickened surface\n", 0), 0u) << text.out;
  // 18 mm spans at 0.8 mm: 24 samples, 18 / 23 mm apart.
  EXPECT_NE(text.out.find("\nConstruction: Automatic grid 24 × 24 × 24; spacing 0.782609 mm\n"), std::string::npos)
      << text.out;
  fs::remove_all(folder);
}

// Follows one search through its record, repeats its result with --thickness, and then asks for
// fractions that cannot be reached.
TEST(EngineSolid, VolumeFractionSearchBuildsTheSolidThatFillsTheTarget) {
  const auto result = run_process({TOOL, "solid", sample("schwarz_p.lqx"), "--volume-fraction", "0.2", "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  const Record record = Record::parse(result.out);
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  // The search adds its own section at the end, while the rest of the record keeps the layout of a
  // run with --thickness.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "smoothing_seconds", "info", "volume_fraction_search"}));
  const Record& info = record["info"];
  const Record& search = record["volume_fraction_search"];
  // The search may stop within 0.001 of the target, so a fraction from 0.199 to 0.201 passes.
  EXPECT_LE(std::abs(info["volume_fraction"].get<double>() - 0.2), 0.001);
  // The search must report the solid that was finally built. Had it kept the figures of an earlier
  // trial, this check and the next one would fail.
  EXPECT_EQ(search["volume_fraction"], info["volume_fraction"]);
  EXPECT_EQ(search["thickness_mm"], info["thickness_mm"]);
  // The target lies inside the reachable range, so the thickness found stays strictly below the
  // safe maximum.
  EXPECT_LT(info["thickness_mm"].get<double>(), search["maximum_safe_mm"].get<double>());
  // The cell of this sample has 1000 mm3, so 200 mm3 of material would be a fraction of 0.2.
  EXPECT_NEAR(info["volume_fraction"].get<double>(), info["volume_mm3"].get<double>() / 1000.0, 1e-12);

  // The same thickness given directly builds the same solid, and its text
  // shows the fraction as the result card does.
  const auto text = run_process({TOOL, "solid", sample("schwarz_p.lqx"), "--thickness",
                                 vgr_v2::format_repr(info["thickness_mm"].get<double>())});
  ASSERT_EQ(text.status, 0) << text.err;
  // The expected text goes through the engine's number formatting, so that its rounding matches
  // the report. The fraction is scaled to percent first, 0.2 becoming 20.
  const std::string percent = vgr_v2::format_general(100 * info["volume_fraction"].get<double>(), 3) + "%";
  EXPECT_NE(text.out.find("\nVolume fraction: " + percent + "\n"), std::string::npos) << text.out;

  // Out of reach: the message names the range the safe thickness reaches.
  const auto dense = run_process({TOOL, "solid", sample("schwarz_p.lqx"), "--volume-fraction", "0.9"});
  // 0.9 is an acceptable value that this surface cannot reach, so the status is 1. A value that is
  // no number, as in the last usage case, is refused with the usage errors.
  EXPECT_EQ(dense.status, 1);
  EXPECT_EQ(dense.err.rfind("A volume fraction of 90% is out of reach: Mesh Solidification within the safe "
                            "thickness (up to ", 0), 0u) << dense.err;
  // The range starts at 0%, since the thickness can shrink towards nothing. Its upper end depends
  // on the sample and is not compared.
  EXPECT_NE(dense.err.find(" mm) gives 0% to "), std::string::npos) << dense.err;
  const auto flat = run_process({TOOL, "solid", sample("petrie_coxeter.lqx"), "--volume-fraction", "0.2"});
  EXPECT_EQ(flat.status, 1);
  // The reason in brackets is the message that a direct run on this sample gives in the failure
  // test above, carried into the search's own message.
  EXPECT_EQ(flat.err, "No safe Mesh Solidification thickness exists for this surface, so no thickness reaches a "
                      "volume fraction (The inner and outer offsets intersect. Reduce the thickness or use Faceted "
                      "Solid.).\n");

  // A volume fraction replaces the thickness, so giving both is an error. The search works with
  // the mesh method, so faceted is refused as well.
  vgr_test::expect_usage_errors(
      TOOL, {{"solid", sample("gyroid.lqx"), "--volume-fraction", "0.2", "--thickness", "1"},
             {"solid", sample("gyroid.lqx"), "--volume-fraction", "0.2", "--method", "faceted"},
             {"solid", sample("gyroid.lqx"), "--volume-fraction", "x"}});
}

TEST(EngineSafeThickness, LimitOfASampleAndNoneForAFlatPolyhedron) {
  const auto result = run_process({TOOL, "safe-thickness", sample("schwarz_p.lqx"), "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  const Record record = Record::parse(result.out);
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "maximum_safe_mm", "default_thickness_mm", "info"}));
  const double limit = record["maximum_safe_mm"].get<double>();
  // The reported maximum keeps a margin of 5 percent below the tested limit: a tested 1 mm would
  // give 0.95 mm.
  EXPECT_DOUBLE_EQ(limit, 0.95 * record["info"]["tested_limit_mm"].get<double>());
  EXPECT_GT(record["default_thickness_mm"].get<double>(), 0.0);
  // The default is at most a third of the maximum: for a limit of 0.9 mm it may not exceed 0.3 mm.
  EXPECT_LE(record["default_thickness_mm"].get<double>(), limit / 3);

  const auto none = run_process({TOOL, "safe-thickness", sample("petrie_coxeter.lqx"), "--json"});
  // Having no safe thickness is an answer here, so the status is 0, while the solid command fails
  // with 1 on the same sample.
  ASSERT_EQ(none.status, 0) << none.err;
  const Record flat = Record::parse(none.out);
  // Both values are present as null and not left out, so a reader finds the same keys in either
  // outcome.
  EXPECT_TRUE(flat["maximum_safe_mm"].is_null());
  EXPECT_TRUE(flat["default_thickness_mm"].is_null());
  // The reason has the same wording as the error of the solid command, so changing that text
  // affects both tests.
  EXPECT_EQ(flat["info"]["reason"], "The inner and outer offsets intersect. Reduce the thickness or use Faceted Solid.");
}

}  // namespace
