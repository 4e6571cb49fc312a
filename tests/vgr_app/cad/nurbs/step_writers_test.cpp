// NURBS STEP writers: read-back records, the declared face types, and the
// target left untouched by a failed check.
#include "vgr_app/cad/nurbs/step_writers.hpp"

#include <Interface_Static.hxx>
#include <ShapeFix_ShapeTolerance.hxx>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/vgr_app/cad/nurbs/occt_shapes.hpp"

namespace vgr_app {
namespace {

namespace fs = std::filesystem;
using testing::b_spline_box;
using testing::offset_box;
using testing::open_shell;
using testing::planar_box;
using testing::solid_model;
using testing::surface_model;
using vgr_v2::Record;

// Fixture that gives each test an empty folder of its own. The tests compare files() with an exact
// list, so nothing else may write there. path() only joins names and creates nothing.
class StepWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test programs running at the same time apart, and the test name does
    // the same for tests within one program.
    directory_ = fs::temp_directory_path() / ("vgr_nurbs_step_" + std::to_string(::getpid()) + "_" + info->name());
    // A crashed run skips TearDown and process ids are reused, so leftovers are cleared first. A
    // missing folder is no error here.
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path path(const std::string& name) const { return directory_ / name; }
  // The files in the folder: a finished export leaves only its target.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before tests compare them
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Reads the raw bytes. A file that cannot be opened gives an empty string rather than an error,
  // so tests check existence through files().
  static std::string content(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path directory_;
};

TEST_F(StepWriters, SolidsReadBackAsValidSolidsWithTheirFacesCountedByType) {
  std::vector<int> progress;
  const Record record = export_nurbs_step(solid_model({b_spline_box(0), b_spline_box(5)}), path("solid.step"),
                                          [&](int value) { progress.push_back(value); });
  EXPECT_EQ(record.dump(), Record({{"solid_count", 2},
                                   {"nurbs_patch_count", 12},
                                   {"b_spline_face_count", 12},
                                   {"exact_offset_face_count", 0},
                                   {"planar_face_count", 0},
                                   {"brep_valid", true}})
                               .dump());
  // The solids share the range up to 45: the first of two gives 45 * 1 / 2 = 22.5, rounded half to
  // even, and the second gives 45. The values 60 and 100 follow once for the whole export.
  EXPECT_EQ(progress, (std::vector<int>{22, 45, 60, 100})) << "round(22.5) is 22";
  EXPECT_EQ(files(), (std::vector<std::string>{"solid.step"}));
  EXPECT_NE(content(path("solid.step")).find("SI_UNIT(.MILLI.,.METRE.)"), std::string::npos);
}

TEST_F(StepWriters, OffsetAndPlanarFacesPassOnlyWhenTheModelDeclaresThem) {
  struct Case {
    const char* name;
    TopoDS_Solid solid;
    std::int64_t declared_offsets, declared_planes;
    bool accepted;
  };
  // The last case declares six faces of the wrong kind: the total would match, but a declared
  // offset face does not permit a planar one.
  const std::vector<Case> cases{
      {"offset faces declared", offset_box(0), 6, 0, true},
      {"offset faces undeclared", offset_box(0), 0, 0, false},
      {"planar faces declared", planar_box(0), 0, 6, true},
      {"planar faces undeclared", planar_box(0), 6, 0, false},
  };
  const fs::path target = path("part.step");
  // Each round first puts known text in the same target, in a block of its own so that the stream
  // is closed before the export. That text then shows whether the target was replaced.
  for (const Case& c : cases) {
    { std::ofstream(target) << "previous export"; }
    NurbsCadModel model = solid_model({c.solid});
    model.exact_offset_face_count = c.declared_offsets;
    model.planar_face_count = c.declared_planes;
    if (c.accepted) {
      const Record record = export_nurbs_step(model, target);
      EXPECT_EQ(record["nurbs_patch_count"], 6) << c.name;
      // One sum serves both accepted cases: 6 + 0 for the offset box and 0 + 6 for the planar one.
      EXPECT_EQ(record["exact_offset_face_count"].get<std::int64_t>() + record["planar_face_count"].get<std::int64_t>(),
                6)
          << c.name;
      EXPECT_NE(content(target), "previous export") << c.name;
    } else {
      try {
        export_nurbs_step(model, target);
        // ADD_FAILURE does not leave the test, so the target and the folder are still checked and
        // later cases still run.
        ADD_FAILURE() << c.name << " was written";
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "NURBS STEP verification found unsupported surface patches.") << c.name;
      }
      EXPECT_EQ(content(target), "previous export") << c.name << ": the target is replaced only after the check";
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"part.step"})) << c.name << ": no temporary left";
  }
}

// A solid whose gaps are closed by a few large local tolerances declares an
// uncertainty that covers them (with the average one, such a gyroid wall
// read back invalid), and leaves the process-wide setting of the other STEP
// writers as it was.
TEST_F(StepWriters, SolidFileDeclaresItsGreatestTolerance) {
  TopoDS_Solid solid = b_spline_box(0);
  // Only the first vertex is widened. The explorer hands out a vertex that shares its data with
  // the solid, so the change reaches the exported shape. With the other tolerances left alone, an
  // average would stay well below 0.04.
  ShapeFix_ShapeTolerance().SetTolerance(TopExp_Explorer(solid, TopAbs_VERTEX).Current(), 0.04, TopAbs_VERTEX);
  const int mode_before = Interface_Static::IVal("write.precision.mode");
  export_nurbs_step(solid_model({solid}), path("wide.step"));
  EXPECT_EQ(Interface_Static::IVal("write.precision.mode"), mode_before);

  const std::string text = content(path("wide.step"));
  const std::string key = "UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(";
  const auto at = text.find(key);
  // Must stop the test here: npos plus the key length would wrap round to a small offset, and the
  // next line would parse unrelated text.
  ASSERT_NE(at, std::string::npos);
  // stod stops at the first character that cannot belong to a number, here the closing bracket, so
  // the 24 characters only need to be enough to hold the value.
  EXPECT_GE(std::stod(text.substr(at + key.size(), 24)), 0.04);
}

TEST_F(StepWriters, OpenSurfaceReadsBackWithTheSameFaces) {
  std::vector<int> progress;
  const Record record = export_nurbs_surface_step(surface_model({open_shell(b_spline_box(0))}), path("surface.step"),
                                                  [&](int value) { progress.push_back(value); });
  EXPECT_EQ(record.dump(), Record({{"surface_count", 1},
                                   {"nurbs_patch_count", 5},
                                   {"b_spline_face_count", 5},
                                   {"brep_valid", true}})
                               .dump());
  // A single surface reaches 45 in one step, so there is no earlier value as with two solids.
  EXPECT_EQ(progress, (std::vector<int>{45, 60, 100}));

  try {
    // The surface writer's record has no planar count, and flat patches are refused outright. The
    // folder listing below also shows that the refused export left nothing behind.
    export_nurbs_surface_step(surface_model({open_shell(planar_box(0))}), path("planar.step"));
    FAIL() << "planar patches were written";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "NURBS Surface STEP verification found non-B-Spline patches.");
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"surface.step"}));
}

TEST_F(StepWriters, NothingToTransferOrWriteFailsWithoutAFile) {
  struct Case {
    const char* name;
    // Holds the export back until the loop calls it inside its try block; building the table runs
    // nothing.
    std::function<void()> run;
    const char* message;
  };
  // A null shape already fails at the transfer, while an empty model has nothing to transfer and
  // fails only at the write, hence the two messages for each writer.
  const std::vector<Case> cases{
      {"null solid", [&] { export_nurbs_step(solid_model({TopoDS_Solid()}), path("a.step")); },
       "OpenCascade could not transfer the NURBS Solid."},
      {"no solids", [&] { export_nurbs_step(solid_model({}), path("b.step")); },
       "OpenCascade could not write the NURBS STEP file."},
      {"null shape", [&] { export_nurbs_surface_step(surface_model({TopoDS_Shape()}), path("c.step")); },
       "OpenCascade could not transfer the NURBS Surface."},
      {"no shapes", [&] { export_nurbs_surface_step(surface_model({}), path("d.step")); },
       "OpenCascade could not write the NURBS Surface STEP file."},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.name << " was written";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message) << c.name;
    }
  }
  // The four cases use different file names, so one check at the end catches a leftover from any
  // of them.
  EXPECT_TRUE(files().empty());
}

TEST_F(StepWriters, AFolderInPlaceOfTheTargetIsRefused) {
  fs::create_directories(path("taken.step"));
  // Only the type is checked, not the text. Errors thrown by std::filesystem also derive from
  // runtime_error and would be accepted.
  EXPECT_THROW(export_nurbs_step(solid_model({b_spline_box(0)}), path("taken.step")), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(path("taken.step")));
}

}  // namespace
}  // namespace vgr_app
