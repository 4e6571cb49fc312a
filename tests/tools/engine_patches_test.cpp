// `vugra3d-engine patches` run as a program: the atlas summary of samples and
// of a file that writes its rings in other lattice images, and the errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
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

// Runs the tool on one file and parses its summary. EXPECT is used because ASSERT needs a function
// returning void, so after a failed run the status is reported and parsing still goes ahead.
Record patches_json(const fs::path& file) {
  const auto result = run_process({TOOL, "patches", file.string(), "--json"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  return Record::parse(result.out);
}

TEST(EnginePatches, JsonSummaryOfTheAtlasAndItsFittedEdges) {
  const Record summary = patches_json(SAMPLES / "oblique_gyroid.lqx");
  std::vector<std::string> keys;
  for (const auto& item : summary.items()) keys.push_back(item.key());
  // The comparison covers the order of the keys as well as their names, so moving a field in the
  // summary fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "rings", "mid_surface", "patch_count", "chains", "cell_boundary",
                                            "largest_patch_triangles", "smallest_patch_triangles",
                                            "fit_tolerance_mm", "edges", "elapsed_seconds"}));
  // A ring may be cut into several patches but has to give at least one.
  EXPECT_GE(summary["patch_count"].get<int>(), summary["rings"].get<int>());
  const Record& chains = summary["chains"];
  EXPECT_GT(chains["interface"].get<int>(), 0);
  EXPECT_GT(chains["free_border"].get<int>(), 0);
  EXPECT_EQ(summary["cell_boundary"]["cell_boundary_unsplit_count"], 0);
  // A positive corner count shows that the surface does meet the cell boundary, so the zero
  // unsplit count above is not zero for lack of anything to split.
  EXPECT_GT(summary["cell_boundary"]["cell_boundary_corner_count"].get<int>(), 0);
  EXPECT_GE(summary["largest_patch_triangles"].get<int>(), summary["smallest_patch_triangles"].get<int>());
  EXPECT_GE(summary["smallest_patch_triangles"].get<int>(), 1);
  const Record& edges = summary["edges"];
  // The fitted edges are the interface chains and the free border chains together, and the next
  // check divides the same total into curved and straight.
  EXPECT_EQ(edges["fitted"].get<int>(), chains["interface"].get<int>() + chains["free_border"].get<int>());
  EXPECT_EQ(edges["fitted"].get<int>(), edges["curved"].get<int>() + edges["straight"].get<int>());
}

// A sample with its rings written in other lattice images, as programs that
// do not wrap their coordinates write them: the same surface, so the same
// atlas.
TEST(EnginePatches, RingsWrittenInOtherLatticeImagesGiveTheSameAtlas) {
  std::ifstream in(SAMPLES / "schwarz_d.lqx");
  std::ostringstream text;
  std::string line;
  // Stays at -1 until the first RING line, so that numbers standing before it are copied
  // unchanged.
  int ring = -1;
  while (std::getline(in, line)) {
    double x, y, z;
    // Parsing works on a copy of the line, so a line that does not begin with three numbers is
    // written out as it was.
    std::istringstream numbers(line);
    if (line.rfind("RING", 0) == 0) {
      ++ring;
    } else if (ring >= 0 && numbers >> x >> y >> z) {
      std::ostringstream moved_line;
      // The shifts are whole numbers, the same for all points of a ring but different between
      // neighbours: ring 0 moves by (-1, 0, 2), ring 1 by (0, -1, 2), ring 2 by (1, 0, 2). The
      // pattern repeats after six rings. 17 significant digits let a double survive being written
      // and read back.
      moved_line << std::setprecision(17) << x + ring % 3 - 1 << ' ' << y - ring % 2 << ' ' << z + 2;
      line = moved_line.str();
    }
    text << line << '\n';
  }
  const fs::path moved = fs::temp_directory_path() / ("vgr_patches_" + std::to_string(::getpid()) + ".lqx");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool opens it.
  std::ofstream(moved) << text.str();
  Record original = patches_json(SAMPLES / "schwarz_d.lqx");
  Record shifted = patches_json(moved);
  fs::remove(moved);
  for (Record* summary : {&original, &shifted}) {
    // Elapsed time differs between runs. The deviation is dropped too, as adding whole numbers can
    // round the last bits of a coordinate.
    summary->erase("elapsed_seconds");
    (*summary)["edges"].erase("max_deviation_mm");
  }
  EXPECT_EQ(shifted.dump(), original.dump());
  // The strict comparison shows that some rings of this sample are cut, so the equality above
  // covers the cutting as well.
  EXPECT_GT(original["patch_count"].get<int>(), original["rings"].get<int>());
}

TEST(EnginePatches, ReportTextAndErrors) {
  const auto text = run_process({TOOL, "patches", (SAMPLES / "schwarz_p.lqx").string()});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.rfind("schwarz_p_#1: ", 0), 0u) << text.out;
  // Only the fixed wording around the figures is checked, apart from the ring count, which belongs
  // to the sample.
  for (const char* part : {" patches from 236 rings on ", "\nchains: ", " interface · ", "\ncell boundary: ",
                           " unsplit\n", "\npatch size: largest ", "\nfitted edges: ", " fit tolerance "}) {
    EXPECT_NE(text.out.find(part), std::string::npos) << part;
  }

  const auto missing = run_process({TOOL, "patches", "no-such-file.lqx", "--json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(Record::parse(missing.out)["kind"], "FileNotFoundError");

  // --stl is an option of other commands and is refused here.
  vgr_test::expect_usage_errors(TOOL, {
           {"patches"},
           {"patches", (SAMPLES / "gyroid.lqx").string(), "--structure", "2"},
           {"patches", (SAMPLES / "gyroid.lqx").string(), "--stl", "x.stl"}});
}

}  // namespace
