// The export writers: the tiled binary STL streamed copy by copy, the solid
// export by method, and 3MF packages read back with lib3mf; every failure
// leaves an existing target as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vgr_app/documents/solid_export_worker.hpp"
#include "vgr_app/documents/stl_export_worker.hpp"
#include "vgr_app/documents/three_mf_export.hpp"
#include "vgr_app/documents/three_mf_export_worker.hpp"
#include "tests/vgr_app/cad/nurbs/occt_shapes.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {
namespace {

namespace fs = std::filesystem;
using vgr_v2::TriangleMesh;


// The cube [o, o + s]^3, outward wound.
TriangleMesh cube(double ox, double s = 1.0) {
  // Bits 0, 1 and 2 of i choose the far side in x, y and z, so vertex 5 is (ox + s, 0, s). The
  // shift ox applies to x alone, so cubes with different ox stand side by side along x.
  vgr_v2::Points v(8, 3);
  for (int i = 0; i < 8; ++i) v.row(i) << ox + s * (i & 1), s * ((i >> 1) & 1), s * ((i >> 2) & 1);
  vgr_v2::Indices f(12, 3);
  // Two triangles per side, in the order z = 0, z = s, y = 0, y = s, x = 0, x = s. The outward
  // winding makes the signed volume positive; dropping the last row opens the x = s side.
  f << 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5;
  return TriangleMesh(v, f);
}

// An n x n sheet at z = 1 mm across the centred cell of the 10 mm cube cell,
// wound with its normal upwards.
TriangleMesh sheet(int n, double scale = 10.0) {
  vgr_v2::Points v((n + 1) * (n + 1), 3);
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      // x grows with i and y with j. For n = 4 the columns lie at x = -5, -2.5, 0, 2.5 and 5, so a
      // crop at x = 0 follows existing edges.
      v.row(i * (n + 1) + j) << scale * (-0.5 + double(i) / n), scale * (-0.5 + double(j) / n), 1.0;
    }
  }
  vgr_v2::Indices f(2 * n * n, 3);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // a is the corner (i, j) and b its neighbour one step along x. For n = 4 the first square
      // has a = 0 and b = 5, giving the triangles 0, 5, 6 and 0, 6, 1; both turn counter-clockwise
      // seen from above, hence the normal +z.
      const std::int64_t a = i * (n + 1) + j, b = a + n + 1;
      f.row(2 * (i * n + j)) << a, b, b + 1;
      f.row(2 * (i * n + j) + 1) << a, b + 1, a + 1;
    }
  }
  return TriangleMesh(v, f);
}

// Origins and box bounds are given in cell units, so with this matrix one unit along a is 10 mm.
vgr_v2::CellMatrix cell10() { return vgr_v2::CellMatrix::Identity() * 10.0; }

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copying the bytes avoids unaligned reads, as 50-byte STL records put their fields on arbitrary
// offsets. The host must be little-endian to match STL and zip, and offset + 4 must not pass the
// end of data.
std::uint32_t u32_at(const std::string& data, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}
float float_at(const std::string& data, std::size_t offset) {
  float value = 0;
  std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

// Files in `folder` other than the named ones (temporaries left behind).
std::vector<std::string> other_files(const fs::path& folder, const std::vector<std::string>& expected) {
  // The listing is not recursive and folders count as entries, so a folder made by the test has to
  // be named in `expected`. An expected name that is absent is not reported.
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
  }
  return others;
}

// Gives a test a folder of its own, empty at the start and removed at the end. The process id and
// the test name in its path keep test processes that run at the same time apart.
class ExportWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vgr_export_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(ExportWritersTest, TiledStlWritesEveryCroppedCopyWithItsHeaderCountAndNormals) {
  const TriangleMesh cell = sheet(4);
  // One origin at 0 inside the centred cell: the cell as it is.
  std::vector<int> progress;
  const fs::path one = folder_ / "new folder" / "one.stl";  // the folder is created
  const TiledStlExport single = export_tiled_surface_stl(one, cell, vgr_v2::Points::Zero(1, 3), cell10(), CELL_LOWER,
                                                         CELL_UPPER, [&](int v) { progress.push_back(v); });
  EXPECT_EQ(single.triangle_count, 32u);
  EXPECT_EQ(single.byte_count, binary_stl_size(32));
  const std::string data = read_bytes(one);
  // An 80-byte header and a 4-byte count come before the records, so 32 triangles take 84 + 1600 =
  // 1684 bytes. A wrong size ends the test here, because the reads below do not check their
  // offsets.
  ASSERT_EQ(data.size(), 84u + 50u * 32u);
  EXPECT_EQ(std::string(data.data()), CURRENT_MODEL_STL_HEADER);
  // The first byte after the header text that is not zero must be byte 80, the low byte of the
  // triangle count (32). That shows the header is padded with zeros up to its full 80 bytes.
  EXPECT_EQ(data.find_first_not_of('\0', std::strlen(CURRENT_MODEL_STL_HEADER)), 80u);
  EXPECT_EQ(u32_at(data, 80), 32u);
  for (std::size_t t = 0; t < 32; ++t) {
    // A record is the normal (12 bytes), three vertices of 12 bytes and two attribute bytes. z is
    // the third float, hence + 8 within a vector; the attribute bytes start at 12 + 36 = 48.
    const std::size_t record = 84 + 50 * t;
    EXPECT_FLOAT_EQ(float_at(data, record + 8), 1.0f);  // normal +z of the upward sheet
    EXPECT_FLOAT_EQ(float_at(data, record + 12 + 8), 1.0f);  // z of the first vertex, in mm
    EXPECT_EQ(data[record + 48], 0);
    EXPECT_EQ(data[record + 49], 0);
  }
  EXPECT_EQ(progress, (std::vector<int>{100}));

  // Three copies along a into a box of two cells: the middle and the right
  // copy are inside, the far one lies wholly outside yet advances progress.
  vgr_v2::Points origins(3, 3);
  // With the 10 mm cell the copies stand at 0, 10 and 50 mm along x, while the box below runs from
  // -5 to 15 mm. Two copies of 32 triangles remain, which gives the 64.
  origins << 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 5.0, 0.0, 0.0;
  progress.clear();
  const fs::path tiled = folder_ / "tiled.stl";
  const TiledStlExport copies = export_tiled_surface_stl(tiled, cell, origins, cell10(), {-0.5, -0.5, -0.5},
                                                         {1.5, 0.5, 0.5}, [&](int v) { progress.push_back(v); });
  EXPECT_EQ(copies.triangle_count, 64u);
  EXPECT_EQ(fs::file_size(tiled), binary_stl_size(64));
  // The expected values are the rounded shares of copies done: 33.3, 66.7 and 100 for three
  // copies.
  EXPECT_EQ(progress, (std::vector<int>{33, 67, 100}));

  // Cropping halves a copy: the box ends at x = 0.
  const fs::path half = folder_ / "half.stl";
  const TiledStlExport cropped = export_tiled_surface_stl(half, cell, vgr_v2::Points::Zero(1, 3), cell10(),
                                                          CELL_LOWER, {0.0, 0.5, 0.5});
  // The two columns of squares with x below 0 stay: 2 x 4 squares x 2 triangles = 16.
  EXPECT_EQ(cropped.triangle_count, 16u);
  const std::string half_data = read_bytes(half);
  for (std::size_t t = 0; t < 16; ++t) {
    for (int k = 0; k < 3; ++k) EXPECT_LE(float_at(half_data, 84 + 50 * t + 12 + 12 * k), 1e-5f);
  }
  EXPECT_TRUE(other_files(folder_, {"new folder", "tiled.stl", "half.stl"}).empty());
}

TEST_F(ExportWritersTest, FailedOrStoppedExportsKeepTheOldFileAndLeaveNoTemporary) {
  const TriangleMesh cell = sheet(2);
  const fs::path target = folder_ / "model.stl";
  { std::ofstream(target) << "old"; }
  // Stopped before the first copy.
  EXPECT_THROW(export_tiled_surface_stl(target, cell, vgr_v2::Points::Zero(1, 3), cell10(), CELL_LOWER, CELL_UPPER,
                                        {}, [] { return true; }),
               Interrupted);
  EXPECT_EQ(read_bytes(target), "old");
  EXPECT_TRUE(other_files(folder_, {"model.stl"}).empty());

  // Solid exports: an unknown method, a missing NURBS model, a faceted solid
  // of an open mesh (the STEP writer refuses it).
  const auto mesh = cube(0.0);
  // The capitals of NURBS_SURFACE must lead to the same refusal as the lower-case name, so the
  // method is matched without regard to case, while the first message repeats the name as given.
  const struct {
    const char* method;
    TriangleMesh mesh;
    const char* message;
  } refused[] = {
      {"sphere", mesh, "Unsupported solidification method: sphere"},
      {"nurbs_surface_solid", mesh, "The generated NURBS CAD model is missing."},
      {"NURBS_SURFACE", mesh, "The generated NURBS Surface is missing."},
  };
  for (const auto& row : refused) {
    try {
      // Both models are null, which the two NURBS rows rely on. Reaching the next line means that
      // nothing was thrown; an exception of another type passes the handler below and fails the
      // test as well.
      export_solid_file(target, row.mesh, row.method, nullptr, nullptr);
      ADD_FAILURE() << row.method;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), row.message);
    }
  }
  TriangleMesh open = mesh;
  open.faces.conservativeResize(11, 3);
  EXPECT_ANY_THROW(export_solid_file(folder_ / "model.step", open, "faceted", nullptr, nullptr));
  EXPECT_FALSE(fs::exists(folder_ / "model.step"));
  // A target below a file: no folder can be made there.
  EXPECT_ANY_THROW(export_solid_file(target / "inside.stl", mesh, "mesh", nullptr, nullptr));
  EXPECT_ANY_THROW(write_3mf(target / "inside.3mf", {{"Cube", mesh}}));
  EXPECT_EQ(read_bytes(target), "old");
  EXPECT_TRUE(other_files(folder_, {"model.stl"}).empty());
}

TEST_F(ExportWritersTest, SolidExportWritesStlAndFacetedStepWithTheirDescriptions) {
  const fs::path stl = folder_ / "solid.stl";
  { std::ofstream(stl) << "old"; }
  // A mesh export needs neither NURBS model. The target already holds "old", so this also covers
  // replacing an existing file.
  const SolidExport written = export_solid_file(stl, cube(0.0), "Mesh", nullptr, nullptr);
  EXPECT_EQ(written.count, 12);
  EXPECT_EQ(written.description, "watertight Mesh Solidification");
  EXPECT_EQ(written.byte_count, 84u + 50u * 12u);
  EXPECT_EQ(fs::file_size(stl), 84u + 50u * 12u);
  EXPECT_EQ(u32_at(read_bytes(stl), 80), 12u);

  // One solid, then two: the description counts them.
  TriangleMesh two = vgr_v2::concatenate({cube(0.0), cube(3.0)});
  // The cubes of `two` lie at x = 0 to 1 and 3 to 4 and do not touch, so they must come out as
  // separate solids with 12 + 12 triangles.
  for (const auto& [mesh, text] : {std::pair{cube(0.0), std::string("valid Faceted B-Rep; 1 solid; source mesh 12 "
                                                                    "triangles")},
                                   std::pair{two, std::string("valid Faceted B-Rep; 2 solids; source mesh 24 "
                                                              "triangles")}}) {
    const SolidExport step = export_solid_file(folder_ / "solid.step", mesh, "faceted", nullptr, nullptr);
    EXPECT_EQ(step.description, text);
    // For a faceted solid the count is the triangles of the source mesh, not the solids.
    EXPECT_EQ(step.count, mesh.faces.rows());
    EXPECT_EQ(step.byte_count, fs::file_size(folder_ / "solid.step"));
  }
  EXPECT_TRUE(other_files(folder_, {"solid.stl", "solid.step"}).empty());
}

TEST_F(ExportWritersTest, NurbsExportsRunThroughTheWorkerWithTheirDescriptions) {
  // The worker's own run, on this thread: progress, then one `exported`.
  const auto run = [](SolidExportWorker& worker) {
    // Connections without a receiver call the lambdas directly on the emitting thread, so these
    // locals are filled when run() returns. The connections outlive this call and still refer to
    // its locals, so a worker must not be run a second time.
    QString description, failure;
    qint64 count = -1;
    std::vector<int> progress;
    QObject::connect(&worker, &SolidExportWorker::progress, [&](int value) { progress.push_back(value); });
    QObject::connect(&worker, &SolidExportWorker::exported,
                     [&](const QString&, double, qint64 elements, qint64, const QString& text) {
                       count = elements;
                       description = text;
                     });
    QObject::connect(&worker, &SolidExportWorker::failed, [&](const QString& message, const QString&) {
      failure = message;
    });
    worker.run();
    // A job that fails need not have reported progress, so the check applies to successful runs.
    if (failure.isEmpty()) {
      EXPECT_FALSE(progress.empty()) << description.toStdString() << "|" << count;
    }
    return std::tuple{count, description.toStdString(), failure.toStdString()};
  };
  auto two_solids = std::make_shared<NurbsCadModel>(testing::solid_model(
      {testing::b_spline_box(0), testing::b_spline_box(5)}));
  SolidExportWorker solid(QString::fromStdString((folder_ / "solid.step").string()), nullptr, "NURBS_Surface_Solid",
                          two_solids);
  EXPECT_EQ(run(solid), std::tuple(qint64{12}, std::string("valid NURBS B-Rep; 2 solids; 12 B-Spline patches"),
                                   std::string()));
  auto planar = std::make_shared<NurbsCadModel>(testing::solid_model({testing::planar_box(0)}));
  // The planar faces are described apart from the B-Spline patches but join them in the element
  // count: 0 + 6 = 6.
  planar->planar_face_count = 6;
  SolidExportWorker part(QString::fromStdString((folder_ / "part.step").string()), nullptr, "nurbs_surface_solid",
                         planar);
  EXPECT_EQ(run(part), std::tuple(qint64{6},
                                  std::string("valid NURBS B-Rep; 1 solid; 0 B-Spline patches; 6 planar cell faces"),
                                  std::string()));
  // The shell has 5 patches where the closed box has 6. It goes in as the last argument, with the
  // solid model null.
  auto surface = std::make_shared<NurbsSurfaceCadModel>(
      testing::surface_model({testing::open_shell(testing::b_spline_box(0))}));
  SolidExportWorker open(QString::fromStdString((folder_ / "surface.step").string()), nullptr, "nurbs_surface",
                         nullptr, surface);
  EXPECT_EQ(run(open), std::tuple(qint64{5}, std::string("valid open NURBS Surface; 5 B-Spline patches"),
                                  std::string()));
  // A missing model is the job's failure, with nothing written.
  SolidExportWorker missing(QString::fromStdString((folder_ / "missing.step").string()), nullptr, "nurbs_surface");
  const auto [count, text, failure] = run(missing);
  EXPECT_EQ(failure, "The generated NURBS Surface is missing.");
  EXPECT_TRUE(other_files(folder_, {"solid.step", "part.step", "surface.step"}).empty());
}

// The names of a zip archive's entries, from its central directory (found
// through the ZIP64 end record when the classic one points nowhere), and the
// inflated text of "[Content_Types].xml".
struct ZipEntries {
  std::vector<std::string> names;
  // Stays empty when the entry is absent or is neither stored nor deflated.
  std::string content_types;
};
std::uint64_t u64_at(const std::string& data, std::size_t offset) {
  std::uint64_t value = 0;
  std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}
ZipEntries zip_entries(const std::string& data) {
  ZipEntries entries;
  const auto u16 = [&](std::size_t o) {
    // Going through std::uint8_t keeps bytes from 0x80 up from being sign-extended; the bytes 0x34
    // 0x12 give 0x1234.
    return static_cast<std::size_t>(std::uint8_t(data[o]) | std::uint8_t(data[o + 1]) << 8);
  };
  // Searched from the back because the record closes the archive, and the same four bytes may
  // occur by chance in the compressed data before it.
  const std::size_t end = data.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return entries;
  // The start of the central directory; all ones means that the 64-bit offset in the ZIP64 record
  // holds instead.
  std::uint64_t at = u32_at(data, end + 16);
  if (at == 0xffffffffu) {
    const std::size_t end64 = data.rfind(std::string("PK\x06\x06", 4));
    if (end64 == std::string::npos) return entries;
    at = u64_at(data, end64 + 48);
  }
  while (at + 46 <= data.size() && data.compare(at, 4, std::string("PK\x01\x02", 4)) == 0) {
    const std::size_t method = u16(at + 10), name_length = u16(at + 28), extra = u16(at + 30),
                      comment = u16(at + 32);
    std::uint64_t compressed = u32_at(data, at + 20), size = u32_at(data, at + 24), local = u32_at(data, at + 42);
    // ZIP64 values stand in the extra field, in this order, for each 0xffffffff.
    for (std::size_t e = at + 46 + name_length; e + 4 <= at + 46 + name_length + extra;) {
      const std::size_t id = u16(e), length = u16(e + 2);
      if (id == 1) {
        std::size_t field = e + 4;
        // A 64-bit value is present just for a field whose 32-bit value is all ones, so `field`
        // moves on after a value is taken and not otherwise. If size and local are all ones but
        // compressed is not, size is at e + 4 and local at e + 12.
        for (std::uint64_t* value : {&size, &compressed, &local}) {
          if (*value == 0xffffffffu) {
            *value = u64_at(data, field);
            field += 8;
          }
        }
      }
      e += 4 + length;
    }
    const std::string name = data.substr(at + 46, name_length);
    entries.names.push_back(name);
    if (name == "[Content_Types].xml" && local + 30 <= data.size()) {
      // The name and extra lengths are read again from the local header, since its extra field may
      // differ in length from the one in the central directory.
      const std::size_t body = local + 30 + u16(local + 26) + u16(local + 28);
      if (method == 0) {
        entries.content_types = data.substr(body, size);
      } else if (method == 8) {
        // The inflated size is known from the directory, so one call with Z_FINISH can write the
        // whole text.
        std::string out(size, '\0');
        z_stream stream{};
        // Negative window bits select raw deflate data, as zip entries carry no zlib header or
        // trailer.
        inflateInit2(&stream, -MAX_WBITS);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + body));
        stream.avail_in = static_cast<uInt>(compressed);
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(size);
        inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        entries.content_types = out;
      }
    }
    at += 46 + name_length + extra + comment;
  }
  return entries;
}

TEST_F(ExportWritersTest, ThreeMfPackagesReadBackWithNamedWatertightObjectsInMillimetres) {
  // Edge 2 gives a volume of 8 and edge 1 a volume of 1, so the order of the objects read back can
  // be told from their volumes.
  const auto first = std::make_shared<const TriangleMesh>(cube(0.0, 2.0));
  const auto second = std::make_shared<const TriangleMesh>(cube(5.0));
  const TriangleMesh both = vgr_v2::concatenate({*first, *second});
  const fs::path parts_path = folder_ / "parts.3mf";
  { std::ofstream(parts_path) << "old"; }
  const ThreeMfExport parts = write_3mf(parts_path, solid_3mf_objects(both, {first, second}));
  EXPECT_EQ(parts.object_count, 2);
  EXPECT_EQ(parts.triangle_count, 24);
  EXPECT_EQ(parts.byte_count, fs::file_size(parts_path));

  const ThreeMfModel read = read_3mf(parts_path);
  EXPECT_TRUE(read.millimetres);
  EXPECT_EQ(read.build_item_count, 2);
  ASSERT_EQ(read.objects.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const ThreeMfReadObject& object = read.objects[i];
    EXPECT_EQ(object.name, "Mesh Inversion Part " + std::to_string(i + 1));
    EXPECT_EQ(object.type, ThreeMfObjectType::model);
    EXPECT_EQ(object.mesh.faces.rows(), 12);
    EXPECT_TRUE(object.manifold_and_oriented);
    EXPECT_TRUE(vgr_v2::is_watertight(object.mesh.faces));
  }
  // The positive sign also shows that the outward winding survived the round trip; the margin
  // allows for rounded coordinates in the file.
  EXPECT_NEAR(vgr_v2::signed_volume(read.objects[0].mesh), 8.0, 1e-5);
  EXPECT_NEAR(vgr_v2::signed_volume(read.objects[1].mesh), 1.0, 1e-5);

  // A zip package with the 3MF content types.
  const std::string data = read_bytes(parts_path);
  ASSERT_GE(data.size(), 4u);
  EXPECT_EQ(data.substr(0, 4), std::string("PK\x03\x04", 4));
  const ZipEntries zip = zip_entries(data);
  EXPECT_NE(std::find(zip.names.begin(), zip.names.end(), "3D/3dmodel.model"), zip.names.end());
  EXPECT_NE(std::find(zip.names.begin(), zip.names.end(), "_rels/.rels"), zip.names.end());
  EXPECT_NE(zip.content_types.find("application/vnd.ms-package.3dmanufacturing-3dmodel+xml"), std::string::npos)
      << zip.content_types;

  // A solid without parts is one object; one part keeps its own number; the
  // tiled surface is one open surface object.
  write_3mf(folder_ / "solid.3mf", solid_3mf_objects(both, {}));
  // The 2 is the number the part takes in its name, where the list above started from 1.
  write_3mf(folder_ / "part.3mf", solid_3mf_objects(*second, {second}, 2));
  const TriangleMesh cell = sheet(4);
  vgr_v2::Points origins(2, 3);
  origins << 0.0, 0.0, 0.0, 1.0, 0.0, 0.0;
  write_3mf(folder_ / "surface.3mf",
            tiled_surface_3mf_objects(cell, origins, cell10(), CELL_LOWER, {1.5, 0.5, 0.5}));
  const ThreeMfModel solid = read_3mf(folder_ / "solid.3mf");
  const ThreeMfModel part = read_3mf(folder_ / "part.3mf");
  const ThreeMfModel surface = read_3mf(folder_ / "surface.3mf");
  ASSERT_EQ(solid.objects.size(), 1u);
  EXPECT_EQ(solid.objects[0].name, "Mesh Solidification");
  EXPECT_EQ(solid.objects[0].mesh.faces.rows(), 24);
  ASSERT_EQ(part.objects.size(), 1u);
  EXPECT_EQ(part.objects[0].name, "Mesh Inversion Part 2");
  ASSERT_EQ(surface.objects.size(), 1u);
  EXPECT_EQ(surface.objects[0].type, ThreeMfObjectType::surface);
  // Two copies of 32 triangles. Unwelded they would have 2 x 25 = 50 vertices; merging the 5 pairs
  // on the shared edge at x = 5 mm leaves the 45 below.
  EXPECT_EQ(surface.objects[0].mesh.faces.rows(), 64);
  // The two copies share their seam column: welded, 9 x 5 vertices.
  EXPECT_EQ(surface.objects[0].mesh.vertices.rows(), 45);
  // An open sheet has border edges with a single triangle, so it cannot pass the check that the
  // closed cubes passed above.
  EXPECT_FALSE(surface.objects[0].manifold_and_oriented);

  // Nothing to write, or no folder possible: refused, old file kept.
  EXPECT_THROW(write_3mf(parts_path, {}), std::invalid_argument);
  EXPECT_THROW(write_3mf(parts_path, {{"Empty", TriangleMesh()}}), std::invalid_argument);
  EXPECT_EQ(read_3mf(parts_path).objects.size(), 2u);
  EXPECT_THROW(read_3mf(folder_ / "missing.3mf"), std::runtime_error);
  EXPECT_TRUE(other_files(folder_, {"parts.3mf", "solid.3mf", "part.3mf", "surface.3mf"}).empty());
}

}  // namespace
}  // namespace vgr_app
