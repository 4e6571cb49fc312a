// `vugra3d-engine smooth` run as a program: report text, JSON object, STL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/engine_usage.hpp"
#include "tests/tools/run_process.hpp"
#include "vgr_v2/record.hpp"

namespace {

namespace fs = std::filesystem;
using vgr_test::run_process;
using vgr_v2::Record;

const std::string TOOL = VGR_ENGINE_TOOL;
const fs::path SAMPLES = VGR_SAMPLES_DIR;

TEST(EngineSmooth, JsonObjectAndBinaryStlOfTheChosenStructure) {
  // The process id keeps parallel test runs from writing the same file.
  const fs::path stl = fs::temp_directory_path() / ("vgr_smooth_" + std::to_string(::getpid()) + ".stl");
  const auto result = run_process({TOOL, "smooth", (SAMPLES / "two_structures.lqx").string(), "--structure", "2",
                                   "--json", "--stl", stl.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const Record record = Record::parse(result.out);
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  // Order counts in this comparison, so the list fixes the layout of the JSON object and not just
  // its fields.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "elapsed_seconds", "smoothing_info", "s_mesh"}));
  // The suffix #2 shows that --structure counts from 1 and that the second structure was taken.
  EXPECT_EQ(record["name"], "schwarz_d_#2");
  const Record& info = record["smoothing_info"];
  EXPECT_EQ(info["algorithm"], "periodic_adaptive_vgr_v2");
  EXPECT_EQ(info["unmatched_periodic_edges"], 0);
  EXPECT_EQ(info["output_clipped_to_centered_cell"], true);
  // The mesh summary and smoothing_info state the same counts separately, and the two must agree.
  EXPECT_EQ(record["s_mesh"]["faces"], info["output_faces"]);
  EXPECT_EQ(record["s_mesh"]["vertices"], info["output_vertices"]);
  const Record& field = record["s_mesh"]["absolute_mean_curvature"];
  // Equality is allowed because a constant field has the same minimum, mean and maximum.
  EXPECT_LE(field["min"].get<double>(), field["mean"].get<double>());
  EXPECT_LE(field["mean"].get<double>(), field["max"].get<double>());
  ASSERT_TRUE(fs::exists(stl));
  // Binary STL has an 80-byte header and a 4-byte triangle count, then 50 bytes per triangle: 1000
  // faces would make 84 + 50000 = 50084 bytes. The exact size therefore proves the number of
  // triangles written.
  EXPECT_EQ(fs::file_size(stl), 84u + 50u * info["output_faces"].get<std::uint64_t>());
  fs::remove(stl);
}

// The refinement follows the smoothing without changing its record; the STL
// holds the refined mesh.
TEST(EngineSmooth, MinimalOptionAddsTheRefinementAndWritesTheRefinedMesh) {
  const std::string file = (SAMPLES / "schwarz_p.lqx").string();
  const fs::path stl = fs::temp_directory_path() / ("vgr_minimal_" + std::to_string(::getpid()) + ".stl");
  // The run without --minimal gives the smoothing record to compare with. It is a separate
  // process, so the equality below also needs smoothing_info to be repeatable and free of timings.
  const auto plain = run_process({TOOL, "smooth", file, "--json"});
  const auto result = run_process({TOOL, "smooth", file, "--minimal", "--json", "--stl", stl.string()});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(result.status, 0) << result.err;
  const Record record = Record::parse(result.out);
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "elapsed_seconds", "smoothing_info", "s_mesh", "minimal_surface",
                                            "minimal_mesh"}));
  EXPECT_EQ(record["smoothing_info"], Record::parse(plain.out)["smoothing_info"]);
  const Record& refined = record["minimal_surface"];
  EXPECT_EQ(refined["method"], "volume_constrained_normal_newton");
  // The refinement must really reduce the area; a run that changes nothing fails here.
  EXPECT_LT(refined["area_after"].get<double>(), refined["area_before"].get<double>());
  EXPECT_EQ(refined["unmatched_periodic_edges"], 0);
  // An unchanged Euler characteristic means that the refinement neither opened nor closed holes or
  // handles.
  EXPECT_EQ(refined["euler_characteristic_after"], refined["euler_characteristic_before"]);
  EXPECT_EQ(record["minimal_mesh"]["faces"], refined["output_faces"]);
  ASSERT_TRUE(fs::exists(stl));
  // The size is computed from the refined face count, which ties the file to minimal_mesh and not
  // to s_mesh.
  EXPECT_EQ(fs::file_size(stl), 84u + 50u * refined["output_faces"].get<std::uint64_t>());
  fs::remove(stl);
}

TEST(EngineSmooth, ReportTextAndErrors) {
  const auto report = run_process({TOOL, "smooth", (SAMPLES / "petrie_coxeter.lqx").string()});
  ASSERT_EQ(report.status, 0) << report.err;
  // The report is in Russian and is compared as UTF-8 bytes, so this source file has to stay in
  // that encoding. The time itself varies and is left out.
  EXPECT_EQ(report.out.rfind("Сглаживание VGR V2 завершено.\nВремя: ", 0), 0u);
  // For this sample no step is accepted, and the next line gives the reason: the following step
  // would raise the mean |H|.
  EXPECT_NE(report.out.find("\nПринято шагов: 0\n"), std::string::npos);
  EXPECT_NE(report.out.find("\nОстановка: следующий шаг повышает среднюю |H|\n"), std::string::npos);

  const auto missing = run_process({TOOL, "smooth", "no-such-file.lqx"});
  EXPECT_EQ(missing.status, 1);
  const Record error = Record::parse(missing.out);
  EXPECT_EQ(error["kind"], "FileNotFoundError");
  // The path comes back as it was given, without being made absolute.
  EXPECT_EQ(error["path"], "no-such-file.lqx");

  // The second case asks for structure 2, which is accepted for two_structures.lqx above but
  // refused for this sample.
  vgr_test::expect_usage_errors(TOOL, {
           {"smooth"}, {"smooth", (SAMPLES / "gyroid.lqx").string(), "--structure", "2"},
           {"smooth", (SAMPLES / "gyroid.lqx").string(), "--structure", "x"},
           {"smooth", (SAMPLES / "gyroid.lqx").string(), "--bogus"}});
}

TEST(EngineSmooth, ThreadCountOptionKeepsTheResults) {
  const std::string file = (SAMPLES / "petrie_coxeter.lqx").string();
  // Runs one command under the given environment changes and returns its record as text. Without
  // the elapsed time, two runs must agree in every character, so a last-digit difference in a
  // floating-point value would show.
  auto record_of = [&](const std::vector<std::string>& command,
                       const std::map<std::string, std::optional<std::string>>& environment) {
    const auto result = run_process(command, environment);
    EXPECT_EQ(result.status, 0) << result.err;
    Record record = Record::parse(result.out);
    record.erase("elapsed_seconds");
    return record.dump();
  };
  // The run on one thread is the reference. The others use 4, 3 and 2 threads, set by the option
  // in both its spellings and by the environment variable.
  const std::string one = record_of({TOOL, "--threads", "1", "smooth", file, "--json"}, {});
  EXPECT_EQ(record_of({TOOL, "--threads=4", "smooth", file, "--json"}, {}), one);
  EXPECT_EQ(record_of({TOOL, "smooth", file, "--json"}, {{"VGR_THREADS", "3"}}), one);
  // --threads wins over the environment, even a malformed one.
  EXPECT_EQ(record_of({TOOL, "--threads", "2", "smooth", file, "--json"}, {{"VGR_THREADS", "many"}}), one);

  // 0 is below the smallest count, "two" is not a number, --threads= has an empty value, and the
  // last case ends before a value.
  vgr_test::expect_usage_errors(
      TOOL, {{"--threads", "0", "smooth", file}, {"--threads", "two", "smooth", file}, {"--threads=", "smooth", file},
             {"--threads"}});
  for (const char* value : {"0", "lots"}) {
    // With no --threads to override it, the variable is read and a bad value stops the run with
    // the status of a usage error.
    const auto result = run_process({TOOL, "smooth", file}, {{"VGR_THREADS", value}});
    EXPECT_EQ(result.status, 2) << value;
    EXPECT_TRUE(result.out.empty());
    // The message quotes the value as it was set, so the check is built from the loop variable.
    EXPECT_NE(result.err.find(std::string("VGR_THREADS must be a whole number from 1 to 1024, got '") + value + "'"),
              std::string::npos)
        << result.err;
  }
}

}  // namespace
