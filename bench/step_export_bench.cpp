// Faceted STEP export of 25,000 triangles (the decimation limit): the
// export as built, next to the literal construction (each face's plane
// searched from its wire, serial B-Rep checks), both written and read back
// with the same OpenCASCADE writer and reader. Peak memory is the process's
// high-water mark: run one benchmark per process to read it
// (--benchmark_filter=BM_export_solid_step or =BM_literal_step_export).
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "bench/faceted_fixture.hpp"
#include "vgr_app/cad/solid_export.hpp"
#include "vgr_app/cad/step_io.hpp"
#include "vgr_app/solids/faceted_solid.hpp"

namespace {

namespace fs = std::filesystem;

// Built on the first call and kept, so both benchmarks export the same triangles. Each calls this
// before its loop, which keeps the solid's generation out of the timing.
const vgr_v2::TriangleMesh& step_mesh() {
  static const vgr_v2::TriangleMesh mesh = [] {
    const auto& surface = vgr_bench::gyroid_20mm();
    const auto solid =
        vgr_app::generate_faceted_solid(surface.mesh, 1.0, surface.cell, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}).first;
    return vgr_app::prepare_step_mesh(solid);
  }();
  return mesh;
}

fs::path output_path(const char* name) { return fs::temp_directory_path() / name; }

// Call this before removing the file, whose size it reads. The peak never falls during a process,
// so it also includes the building of the mesh; ru_maxrss is in kilobytes on Linux, hence the
// single division by 1024.
void memory_counters(benchmark::State& state, const fs::path& path) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
  state.counters["triangles"] = static_cast<double>(step_mesh().face_count());
}

void BM_export_solid_step(benchmark::State& state) {
  const auto& mesh = step_mesh();
  const fs::path path = output_path("vgr_step_bench_export.step");
  for (auto _ : state) {
    const auto record = vgr_app::export_solid_step(mesh, path);
    benchmark::DoNotOptimize(record.size());
  }
  memory_counters(state, path);
  fs::remove(path);
}

// The solid as the construction reads literally: the face's plane found by
// MakeFace from the wire, the serial analyzer.
TopoDS_Solid literal_solid(const vgr_v2::TriangleMesh& mesh) {
  // One shape per mesh vertex, stored under the mesh's own index, so that edges meeting at a
  // corner share the same vertex.
  std::vector<TopoDS_Vertex> vertices;
  for (Eigen::Index v = 0; v < mesh.vertices.rows(); ++v) {
    vertices.push_back(
        BRepBuilderAPI_MakeVertex(gp_Pnt(mesh.vertices(v, 0), mesh.vertices(v, 1), mesh.vertices(v, 2))).Vertex());
  }
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  // Keyed by the smaller and then the larger vertex index, so two triangles with a common side
  // find the same edge. Separate edges at the same place would leave the faces unconnected in the
  // shell.
  std::map<std::pair<std::int64_t, std::int64_t>, TopoDS_Edge> edges;
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    BRepBuilderAPI_MakeWire wire;
    for (int side = 0; side < 3; ++side) {
      const std::int64_t from = mesh.faces(f, side), to = mesh.faces(f, (side + 1) % 3);
      // std::minmax returns references to its arguments, so from and to must be named variables
      // that outlive key.
      const auto key = std::minmax(from, to);
      auto found = edges.find(key);
      if (found == edges.end()) {
        found = edges.emplace(key, BRepBuilderAPI_MakeEdge(vertices[key.first], vertices[key.second]).Edge()).first;
      }
      // Stored edges run from the smaller index to the larger and are reversed for a side going
      // the other way. Triangle (5, 2, 9) uses 5 to 2 reversed, 2 to 9 as stored and 9 to 5
      // reversed, which keeps the wire in the triangle's winding.
      wire.Add(from < to ? found->second : TopoDS::Edge(found->second.Reversed()));
    }
    // Standard_True accepts only a plane as the face's surface.
    builder.Add(shell, BRepBuilderAPI_MakeFace(wire.Wire(), Standard_True).Face());
  }
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  if (!BRepCheck_Analyzer(solid).IsValid()) throw std::runtime_error("invalid literal solid");
  return solid;
}

void BM_literal_step_export(benchmark::State& state) {
  const auto& mesh = step_mesh();
  const fs::path path = output_path("vgr_step_bench_literal.step");
  for (auto _ : state) {
    {
      // Each edge-connected component becomes its own solid, as literal_solid puts all the faces
      // it gets into one shell. The inner block releases these shapes before the file is read
      // back, so the two sets are not held together.
      std::vector<TopoDS_Shape> solids;
      for (const auto& component : vgr_v2::split_edge_connected_components(mesh)) {
        solids.push_back(literal_solid(component));
      }
      vgr_app::write_step_shapes(solids, vgr_app::StepRepresentation::manifold_solid_brep, path, "transfer failed", "write failed");
    }
    const TopoDS_Shape shape = vgr_app::read_step_shape(path, "read failed");
    // Checks the solids again after the round trip, inside the timed loop, so its cost is part of
    // the result.
    for (const auto& solid : vgr_app::shape_solids(shape)) {
      if (!BRepCheck_Analyzer(solid).IsValid()) throw std::runtime_error("invalid read-back solid");
    }
  }
  memory_counters(state, path);
  fs::remove(path);
}

}  // namespace

// One iteration, as a run takes long enough to time alone. Real time is used because the default
// CPU time covers the main thread only and would miss work done on others.
BENCHMARK(BM_export_solid_step)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_literal_step_export)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
