// The engine tool run as a program: JSON lines, error records, exit statuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "tests/tools/engine_usage.hpp"
#include "tests/tools/run_process.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/unit_cell.hpp"

namespace {

namespace fs = std::filesystem;
using vgr_test::run_process;
using vgr_v2::Record;

// Has to be a path, not a bare program name: run_process starts it with execv, which does not
// search PATH.
const std::string TOOL = VGR_ENGINE_TOOL;
const fs::path SAMPLES = VGR_SAMPLES_DIR;

// Each line has to be a complete JSON value by itself. The newline after the last record yields no
// extra empty line, so the size of the result is the number of records.
std::vector<Record> json_lines(const std::string& out) {
  std::vector<Record> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(Record::parse(line));
  return lines;
}

// The directory is named after the process id, so test processes running at the same time do not
// share files. Tests within one process run one after another, and each creates and removes the
// directory anew.
class EngineToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vgr_engine_tool_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    const auto path = dir_ / name;
    // Binary mode keeps bytes such as \xff as they are. The temporary stream closes at the end of
    // this statement, so the file is complete before the tool opens it.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  fs::path dir_;
};

TEST_F(EngineToolTest, InfoDescribesEverySurfaceOfTheSamples) {
  const auto result = run_process({TOOL, "info", (SAMPLES / "two_structures.lqx").string(),
                                   (SAMPLES / "oblique_gyroid.lqx").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = json_lines(result.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["path"], (SAMPLES / "two_structures.lqx").string());
  ASSERT_EQ(lines[0]["surfaces"].size(), 2u);
  EXPECT_EQ(lines[0]["surfaces"][0]["name"], "schwarz_p_#1");
  EXPECT_EQ(lines[0]["surfaces"][1]["name"], "schwarz_d_#2");

  for (const auto& line : lines) {
    for (const auto& s : line["surfaces"]) {
      std::vector<std::string> keys;
      for (const auto& [key, value] : s.items()) keys.push_back(key);
      // The comparison includes the order, so a key that is added, dropped or moved fails the
      // test.
      EXPECT_EQ(keys, (std::vector<std::string>{"name", "rings", "ring_types", "ring_sizes", "bound_sizes",
                                                "bound_degrees", "ocs", "fractional_vertices", "facets",
                                                "topology_info", "centered_cell", "centered_source"}));
      // Rings of 4 and 6 vertices, for example, have to give 10 facets.
      const auto sizes = s["ring_sizes"].get<std::vector<std::int64_t>>();
      EXPECT_EQ(s["ring_types"].size(), sizes.size());
      // One fan triangle per ring edge; one centre vertex per ring.
      EXPECT_EQ(s["facets"], std::accumulate(sizes.begin(), sizes.end(), std::int64_t{0}));
      EXPECT_GT(s["fractional_vertices"].get<std::int64_t>(), static_cast<std::int64_t>(sizes.size()));
      const auto& topology = s["topology_info"];
      for (const char* key :
           {"genus", "euler_characteristic", "connected_components", "periodic_manifold", "vertices", "edges", "faces"}) {
        EXPECT_TRUE(topology.contains(key)) << key;
      }
      EXPECT_EQ(topology["faces"], s["facets"]);
      EXPECT_EQ(topology["periodic_manifold"], true);
      // The cut keeps every face of a closed surface, split at the cell walls.
      EXPECT_GE(s["centered_cell"]["faces"].get<std::int64_t>(), s["facets"].get<std::int64_t>());
      EXPECT_GT(s["centered_cell"]["vertices"].get<std::int64_t>(), 0);
      // The coloured preview is the same cut of the rings.
      EXPECT_EQ(s["centered_source"], s["centered_cell"]);
    }
  }

  // Cell values survive the text exactly (shortest round-trip digits).
  const auto& oblique = lines[1]["surfaces"][0];
  EXPECT_EQ(oblique["bound_sizes"], Record::parse("[10.0, 11.0, 12.0]"));
  const auto matrix = vgr_v2::cell_matrix_from_parameters(std::array<double, 3>{10, 11, 12},
                                                          std::array<double, 3>{80, 95, 105});
  ASSERT_EQ(oblique["ocs"].size(), 3u);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(oblique["ocs"][r][c].get<double>(), matrix(r, c)) << r << "," << c;
  }
  // Parsing would hide how a number was written, so the raw text is searched: whole degrees have
  // to keep their decimal, 80.0 and not 80.
  EXPECT_NE(result.out.find("\"bound_degrees\": [80.0, 95.0, 105.0]"), std::string::npos);
}

TEST_F(EngineToolTest, FailingFilesGiveErrorRecordsAndTheNextFileIsRead) {
  struct Case {
    std::string content;
    std::string message;  // empty: not checked
    std::string kind;
  };
  const std::vector<Case> cases{
      {"", "В файле не найдено ни одной поверхности '3D surface'.", "LQXParseError"},
      {"# only a comment\n\n", "В файле не найдено ни одной поверхности '3D surface'.", "LQXParseError"},
      {"10 10 10\n", "Строка 1: данные находятся перед заголовком '3D surface'.", "LQXParseError"},
      {"x: 3D surface: r\n10 10 10\n90 90 180\nRING 3\n0 0 0\n1 0 0\n0 1 0\n",
       "Углы ячейки должны лежать строго между 0 и 180 градусами.", "LQXParseError"},
      {"x: 3D surface: r\n10 10 10\n90 90 90\nRING 5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\nRING 3\n",
       "Строка 9: кольцо содержит меньше 5 вершин.", "LQXParseError"},
      {"x: 3D surface: r\n\xff\xfe\n", "", "LQXParseError"},
  };
  const std::string good = (SAMPLES / "petrie_coxeter.lqx").string();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto bad = write("bad" + std::to_string(i) + ".lqx", cases[i].content);
    // The good file comes after the bad one: its record must still appear, while the one failure
    // is enough to make the status 1.
    const auto result = run_process({TOOL, "info", bad, good});
    EXPECT_EQ(result.status, 1) << i;
    const auto lines = json_lines(result.out);
    ASSERT_EQ(lines.size(), 2u) << i;
    // The expected record borrows the actual error text, so this checks the path, the kind and
    // that there are no other keys. The text has its own check below, which is skipped where the
    // case gives no message.
    EXPECT_EQ(lines[0], (Record{{"path", bad}, {"error", lines[0]["error"]}, {"kind", cases[i].kind}})) << i;
    if (!cases[i].message.empty()) {
      EXPECT_EQ(lines[0]["error"], cases[i].message) << i;
      // Written as UTF-8, not as \u escapes.
      EXPECT_NE(result.out.find(cases[i].message), std::string::npos) << i;
    }
    EXPECT_EQ(lines[1]["path"], good);
    EXPECT_EQ(lines[1]["surfaces"].size(), 1u);
  }
}

// Seven-line files whose one ring reaches far outside the cell: every
// subcommand ends with a result or a clear message, never a crash or a hang.
TEST_F(EngineToolTest, FarReachingRingsEndWithAResultOrAClearMessage) {
  auto ring = [](const std::string& angles, const std::string& far_vertex) {
    return "x: 3D surface: r\n10 10 10\n" + angles + "\nRING 3\n" + far_vertex + "\n0 1 0\n0 0 1\n";
  };
  const std::string limit = "Разрезание по ячейке превышает предел в 2,000,000 треугольников";
  struct Case {
    std::string content;
    std::string message;  // empty: succeeds
  };
  // 1e300 is beyond any 64-bit integer and its square overflows a double, yet it must end with the
  // same message as 1e6. Angles of 120 degrees are each within range, but with cosines of -0.5 the
  // squared volume factor is 1 - 3 * 0.25 + 2 * (-0.125) = 0, so the cell is flat.
  const std::vector<Case> cases{
      {ring("90 90 90", "30 30 0"), ""},
      {ring("90 90 90", "1e6 0 0"), limit},
      {ring("90 90 90", "1e15 0 0"), limit},
      {ring("90 90 90", "1e300 1e300 0"), limit},
      {ring("120 120 120", "0 0 0"), "Матрица ячейки вырождена."},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto file = write("far" + std::to_string(i) + ".lqx", cases[i].content);
    for (const std::string command : {"info", "smooth"}) {
      SCOPED_TRACE(command + " " + cases[i].content);
      std::vector<std::string> arguments{TOOL, command, file};
      if (command == "smooth") arguments.push_back("--json");
      const auto result = run_process(arguments);
      if (cases[i].message.empty()) {
        EXPECT_EQ(result.status, 0) << result.err;
        continue;
      }
      EXPECT_EQ(result.status, 1);
      const auto lines = json_lines(result.out);
      ASSERT_EQ(lines.size(), 1u) << result.out << result.err;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // and the message may go on after the expected text.
      EXPECT_EQ(lines[0]["error"].get<std::string>().rfind(cases[i].message, 0), 0u) << lines[0]["error"];
    }
  }
}

// Opening a FIFO for writing normally blocks until a reader appears, and there is none here. The
// tool therefore has to look at the target's type before opening it, or run_process would keep
// waiting.
TEST_F(EngineToolTest, StlOutputIsRefusedForATargetThatIsNotARegularFile) {
  const fs::path fifo = dir_ / "out.stl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto result = run_process({TOOL, "smooth", (SAMPLES / "petrie_coxeter.lqx").string(), "--stl", fifo.string()});
  EXPECT_EQ(result.status, 1);
  const auto lines = json_lines(result.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["path"], fifo.string());
  EXPECT_NE(lines[0]["error"].get<std::string>().find("is not a regular file"), std::string::npos);
  EXPECT_TRUE(fs::is_fifo(fifo));
  // The FIFO is the only entry, so the refused run left no temporary or partial file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(EngineToolTest, MissingFileKeepsThePathAsGiven) {
  // The leading ./ and the double slash make this differ from its normalised form, so the checks
  // below can tell which form the tool prints in which field.
  const std::string missing = "./no such dir//missing.lqx";
  const auto result = run_process({TOOL, "info", missing, (SAMPLES / "gyroid.lqx").string(), dir_.string()});
  EXPECT_EQ(result.status, 1);
  const auto lines = json_lines(result.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["path"], missing);
  EXPECT_EQ(lines[0]["kind"], "FileNotFoundError");
  // The engine's message names the path in its normalised form.
  EXPECT_EQ(lines[0]["error"], "LQX-файл не найден: no such dir/missing.lqx");
  EXPECT_TRUE(lines[1].contains("surfaces"));
  // A directory is not a regular file either.
  EXPECT_EQ(lines[2]["kind"], "FileNotFoundError");
}

TEST_F(EngineToolTest, UsageErrorsExitWithTwoAndHelpWithZero) {
  // The tool's path is put in front of each list, so the empty one is a run without arguments; the
  // others lack a file and name an unknown command.
  vgr_test::expect_usage_errors(TOOL, {{}, {"info"}, {"frobnicate", "x.lqx"}});
  for (const char* flag : {"-h", "--help"}) {
    const auto result = run_process({TOOL, flag});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("info FILE..."), std::string::npos);
  }
}

}  // namespace
