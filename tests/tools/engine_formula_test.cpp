// `vugra3d-engine formula` run as a program: the JSON report with the
// Wolfram Language file, the text report, and its errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/tools/engine_usage.hpp"
#include "tests/tools/run_process.hpp"
#include "vgr_v2/record.hpp"

namespace {

namespace fs = std::filesystem;
using vgr_test::read_text;
using vgr_test::run_process;
using vgr_v2::Record;

// The tool's path and the sample folder are compiled in, so the tests do not depend on the working
// directory.
const std::string TOOL = VGR_ENGINE_TOOL;
const fs::path SAMPLES = VGR_SAMPLES_DIR;

TEST(EngineFormula, JsonReportAndWolframFileWithTheReferenceMesh) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const fs::path folder = fs::temp_directory_path() / ("vgr_formula_" + std::to_string(::getpid()));
  // Neither the folder nor its out subfolder is created here, so the tool has to make the parent
  // folders itself.
  const fs::path wl = folder / "out" / "gyroid.wl";
  const auto result = run_process({TOOL, "formula", (SAMPLES / "gyroid.lqx").string(), "--quality", "compact",
                                   "--json", "--wl", wl.string(), "--include-mesh"});
  // ASSERT ends the test here, because the output of a failed run would not hold the record read
  // below.
  ASSERT_EQ(result.status, 0) << result.err;
  const Record record = Record::parse(result.out);
  EXPECT_EQ(record["name"], "gyroid_#1");
  EXPECT_EQ(record["source"], "gyroid.lqx");
  EXPECT_EQ(record["quality"], "compact");
  EXPECT_EQ(record["maximum_order"], 2);
  // The counts fit order 2: three indices from -2 to 2 give 5 * 5 * 5 = 125 combinations, and
  // without the zero one, with opposites paired, 124 / 2 = 62 remain. Two coefficients per pair
  // and one constant make 2 * 62 + 1 = 125.
  EXPECT_EQ(record["harmonic_count"], 62);
  EXPECT_EQ(record["coefficient_count"], 125);
  EXPECT_EQ(record["sample_count"], 1200);
  EXPECT_EQ(record["quality_level"], "good");
  EXPECT_EQ(record["quality_label"], "Good fit");
  // A root mean square equals the maximum only when all errors have the same size, so on a real
  // fit it must be strictly smaller.
  EXPECT_LT(record["rms_error_mm"].get<double>(), record["maximum_error_mm"].get<double>());
  EXPECT_GT(record["median_normal_alignment"].get<double>(), 0.99);
  ASSERT_TRUE(record["wl"].is_object());
  // The size in the record has to match the finished file, which would fail if it were taken
  // before the last write.
  EXPECT_EQ(record["wl"]["bytes"].get<std::uintmax_t>(), fs::file_size(wl));
  const std::string text = read_text(wl);
  EXPECT_NE(text.find("\"SourceFile\" -> \"gyroid.lqx\",\n"), std::string::npos);
  EXPECT_NE(text.find("\"Quality\" -> \"Compact\",\n"), std::string::npos);
  EXPECT_NE(text.find("  \"ReferenceFaces\" -> {{"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n\nVugra3DModel\n"));
  fs::remove_all(folder);
}

TEST(EngineFormula, TextReportAndErrors) {
  const auto report = run_process({TOOL, "formula", (SAMPLES / "schwarz_p.lqx").string(), "--quality", "compact"});
  ASSERT_EQ(report.status, 0) << report.err;
  // rfind with position 0 can match only at the very start, which makes this a prefix test. The
  // text after "of" is left open.
  EXPECT_EQ(report.out.rfind("Periodic Fourier formula: schwarz_p_#1 (schwarz_p.lqx)\nFormula detail: Compact\n"
                             "Fourier basis: Order 2; 62 harmonic pairs; 125 real coefficients\nSamples: 1,200 of ",
                             0),
            0u)
      << report.out;
  EXPECT_NE(report.out.find("\nVerdict: "), std::string::npos);
  // The time differs from run to run, so only its label is checked.
  EXPECT_NE(report.out.find("\nFitting time: "), std::string::npos);

  const auto missing = run_process({TOOL, "formula", "no-such-file.lqx"});
  EXPECT_EQ(missing.status, 1);
  // The error is a JSON record on standard output even though --json was not given.
  EXPECT_EQ(Record::parse(missing.out)["kind"], "FileNotFoundError");

  // A folder where the file should go: nothing is written, exit 1.
  const auto unwritable = run_process({TOOL, "formula", (SAMPLES / "petrie_coxeter.lqx").string(), "--quality",
                                       "compact", "--wl", fs::temp_directory_path().string()});
  EXPECT_EQ(unwritable.status, 1);
  // The path in the record is that of the target, not of the sample that was read.
  EXPECT_EQ(Record::parse(unwritable.out)["path"], fs::temp_directory_path().string());

  const std::string gyroid = (SAMPLES / "gyroid.lqx").string();
  // These are refused as usage errors, unlike the failures above, which exit with 1.
  // --include-mesh is a valid option, as the first test shows, but here it comes without --wl.
  vgr_test::expect_usage_errors(TOOL, {{"formula"},
                                       {"formula", gyroid, "--quality", "finest"},
                                       {"formula", gyroid, "--quality"},
                                       {"formula", gyroid, "--include-mesh"},
                                       {"formula", gyroid, "--structure", "2"},
                                       {"formula", gyroid, "--bogus"}});
}

}  // namespace
