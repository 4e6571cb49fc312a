#include "vgr_app/cad/solid_export.hpp"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Builder.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pln.hxx>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkQuadricDecimation.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "vgr_app/cad/step_io.hpp"
#include "vgr_app/view/vtk_polydata.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {
namespace {

using vgr_v2::TriangleMesh;

constexpr const char* SIMPLIFICATION_FAILED = "Automatic STEP simplification could not preserve a valid closed mesh.";

void report(const vgr_v2::ProgressCallback& progress, int value) {
  if (progress) progress(value);
}

void reverse_faces(TriangleMesh& mesh) { mesh.faces.col(1).swap(mesh.faces.col(2)); }

std::vector<TriangleMesh> watertight_components(const TriangleMesh& mesh) {
  std::vector<TriangleMesh> parts = vgr_v2::split_edge_connected_components(mesh);
  std::erase_if(parts, [](const TriangleMesh& part) { return !vgr_v2::is_watertight(part.faces); });
  return parts;
}

// Volume-preserving quadric decimation to about `target_faces` triangles,
// vertices equal to 8 decimals merged, turned outward.
TriangleMesh decimate(const TriangleMesh& mesh, std::int64_t target_faces) {
  auto decimation = vtkSmartPointer<vtkQuadricDecimation>::New();
  decimation->SetInputData(_surface_polydata(mesh));
  decimation->SetTargetReduction(1.0 - static_cast<double>(target_faces) / static_cast<double>(mesh.face_count()));
  decimation->VolumePreservationOn();
  decimation->Update();
  vtkPolyData* output = decimation->GetOutput();
  vgr_v2::Points vertices(output->GetNumberOfPoints(), 3);
  for (vtkIdType i = 0; i < output->GetNumberOfPoints(); ++i) {
    double p[3];
    output->GetPoint(i, p);
    vertices.row(i) << p[0], p[1], p[2];
  }
  vtkCellArray* polys = output->GetPolys();
  vgr_v2::Indices faces(polys->GetNumberOfCells(), 3);
  Eigen::Index f = 0;
  vtkIdType size = 0;
  const vtkIdType* ids = nullptr;
  for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
    if (size != 3) throw std::runtime_error(SIMPLIFICATION_FAILED);
    faces.row(f++) << ids[0], ids[1], ids[2];
  }
  TriangleMesh decimated = vgr_v2::remove_unreferenced_vertices(
      vgr_v2::merge_vertices(TriangleMesh(std::move(vertices), std::move(faces)), 8));
  if (vgr_v2::signed_volume(decimated) < 0.0) reverse_faces(decimated);
  return decimated;
}

// Components that proportional decimation would leave with fewer faces
// than this are kept whole, ...
constexpr double MIN_DECIMATED_COMPONENT_FACES = 100.0;
// ... as long as together they take at most this share of the budget.
constexpr double KEPT_COMPONENT_SHARE = 0.05;

// The mesh decimated to about MAX_STEP_TRIANGLES. Decimating all at once
// collapses a small closed component first (its edges cost least): a tiled
// faceted solid has such pieces where the crop box cuts a corner off the
// wall, and the solid would be lost. So components that their share of the
// budget would crush are kept as they are and the rest is decimated to the
// remaining budget; when they are too many for that, everything is
// decimated at once.
TriangleMesh decimate_keeping_small_solids(const TriangleMesh& mesh) {
  const double keep_fraction = static_cast<double>(MAX_STEP_TRIANGLES) / static_cast<double>(mesh.face_count());
  std::int64_t count = 0;
  const vgr_v2::IndexVector labels = vgr_v2::edge_connected_components(mesh.faces, mesh.vertex_count(), &count);
  std::vector<std::int64_t> sizes(static_cast<std::size_t>(count), 0);
  for (Eigen::Index f = 0; f < labels.size(); ++f) ++sizes[static_cast<std::size_t>(labels(f))];
  // Faces of the components kept whole.
  std::vector<bool> small(static_cast<std::size_t>(mesh.face_count()), false);
  std::int64_t small_faces = 0;
  for (Eigen::Index f = 0; f < labels.size(); ++f) {
    const auto size = sizes[static_cast<std::size_t>(labels(f))];
    if (static_cast<double>(size) * keep_fraction < MIN_DECIMATED_COMPONENT_FACES) {
      small[static_cast<std::size_t>(f)] = true;
      ++small_faces;
    }
  }
  if (small_faces == 0 || small_faces == mesh.face_count() ||
      static_cast<double>(small_faces) > KEPT_COMPONENT_SHARE * static_cast<double>(MAX_STEP_TRIANGLES)) {
    return decimate(mesh, MAX_STEP_TRIANGLES);
  }
  std::vector<bool> large(small.size());
  std::transform(small.begin(), small.end(), large.begin(), [](bool s) { return !s; });
  TriangleMesh kept = vgr_v2::remove_unreferenced_vertices(TriangleMesh(mesh.vertices, vgr_v2::remove_faces(mesh.faces, large)));
  const TriangleMesh decimated = decimate(
      vgr_v2::remove_unreferenced_vertices(TriangleMesh(mesh.vertices, vgr_v2::remove_faces(mesh.faces, small))),
      MAX_STEP_TRIANGLES - small_faces);
  return vgr_v2::concatenate({decimated, kept});
}

gp_Pnt point_of(const TriangleMesh& mesh, std::int64_t v) {
  return gp_Pnt(mesh.vertices(v, 0), mesh.vertices(v, 1), mesh.vertices(v, 2));
}

struct PairHash {
  std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& key) const noexcept {
    return std::hash<std::int64_t>()(key.first * 1000003 ^ key.second);
  }
};

// One watertight, outward-oriented component as a solid of planar triangle
// faces sharing one edge per mesh edge, not yet checked (see
// export_solid_step). `face_counter` runs across all
// components of the export; every 100th face reports
// 15 + round(65 x processed / total_faces).
TopoDS_Solid component_to_solid(const TriangleMesh& component, std::int64_t& face_counter, std::int64_t total_faces,
                                const vgr_v2::ProgressCallback& progress_callback) {
  try {
    std::vector<TopoDS_Vertex> vertices;
    vertices.reserve(static_cast<std::size_t>(component.vertex_count()));
    for (Eigen::Index v = 0; v < component.vertices.rows(); ++v) {
      vertices.push_back(BRepBuilderAPI_MakeVertex(point_of(component, v)).Vertex());
    }
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, TopoDS_Edge, PairHash> edges;
    edges.reserve(static_cast<std::size_t>(component.face_count()) * 3 / 2 + 1);
    for (Eigen::Index f = 0; f < component.faces.rows(); ++f) {
      const std::int64_t corners[3] = {component.faces(f, 0), component.faces(f, 1), component.faces(f, 2)};
      BRepBuilderAPI_MakeWire wire;
      for (int side = 0; side < 3; ++side) {
        const std::int64_t from = corners[side], to = corners[(side + 1) % 3];
        const auto key = std::minmax(from, to);
        auto found = edges.find(key);
        if (found == edges.end()) {
          BRepBuilderAPI_MakeEdge edge(vertices[static_cast<std::size_t>(key.first)],
                                       vertices[static_cast<std::size_t>(key.second)]);
          if (!edge.IsDone()) throw std::runtime_error("OpenCascade could not build a triangle wire.");
          found = edges.emplace(key, edge.Edge()).first;
        }
        wire.Add(from < to ? found->second : TopoDS::Edge(found->second.Reversed()));
      }
      if (!wire.IsDone()) throw std::runtime_error("OpenCascade could not build a triangle wire.");
      // The triangle's own plane: its normal follows the corner order, so
      // the face is oriented like the triangle and no plane search is needed.
      const gp_Pnt a = point_of(component, corners[0]);
      const gp_Vec normal = gp_Vec(a, point_of(component, corners[1])).Crossed(gp_Vec(a, point_of(component, corners[2])));
      if (!(normal.Magnitude() > 0.0)) throw std::runtime_error("OpenCascade could not build a triangle face.");
      BRepBuilderAPI_MakeFace face(gp_Pln(a, gp_Dir(normal)), wire.Wire(), Standard_True);
      if (!face.IsDone()) throw std::runtime_error("OpenCascade could not build a triangle face.");
      builder.Add(shell, face.Face());
      ++face_counter;
      if (face_counter % 100 == 0) {
        report(progress_callback,
               15 + static_cast<int>(vgr_v2::round_to_int64(65.0 * static_cast<double>(face_counter) /
                                                            static_cast<double>(std::max<std::int64_t>(1, total_faces)))));
      }
    }
    shell.Closed(BRep_Tool::IsClosed(shell));
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    return solid;
  } catch (const Standard_Failure&) {
    throw std::runtime_error("OpenCascade rejected the generated B-Rep solid.");
  }
}

}  // namespace

TriangleMesh prepare_step_mesh(const TriangleMesh& mesh) {
  TriangleMesh copy(mesh.vertices, mesh.faces);
  const double old_volume = vgr_v2::signed_volume(copy);
  double volume = old_volume;
  if (old_volume < 0.0) {
    reverse_faces(copy);
    volume = -old_volume;
  }
  if (copy.face_count() <= MAX_STEP_TRIANGLES) return copy;
  const std::size_t components = watertight_components(copy).size();
  const TriangleMesh decimated = decimate_keeping_small_solids(copy);
  const double change = std::abs(vgr_v2::signed_volume(decimated) - volume) / std::max(std::abs(volume), vgr_v2::EPS);
  const bool accepted = vgr_v2::is_watertight(decimated.faces) && vgr_v2::has_consistent_winding(decimated.faces) &&
                        watertight_components(decimated).size() == components && change <= MAX_STEP_VOLUME_CHANGE;
  if (!accepted) throw std::runtime_error(SIMPLIFICATION_FAILED);
  return decimated;
}

std::int64_t verify_solid_step(const std::filesystem::path& path, std::int64_t expected_solids) {
  // The reader's model is freed while its solids are checked.
  BackgroundRelease release;
  // The file's own solids are checked, not the reader's healed copies.
  const TopoDS_Shape shape = read_step_shape(path, "The written STEP file could not be read back.", false, &release);
  const std::vector<TopoDS_Shape> solids = shape_solids(shape);
  for (const auto& solid : solids) {
    if (!is_valid_shape(solid)) throw std::runtime_error("STEP verification found an invalid solid.");
  }
  const auto found = static_cast<std::int64_t>(solids.size());
  if (found != expected_solids) {
    throw std::runtime_error("STEP verification found an unexpected number of solids (" + std::to_string(found) +
                             ", expected " + std::to_string(expected_solids) + ").");
  }
  return found;
}

std::vector<double> step_solid_volumes(const std::filesystem::path& path) {
  std::vector<double> volumes;
  for (const auto& solid : shape_solids(read_step_shape(path, "The STEP file could not be read."))) {
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solid, properties);
    volumes.push_back(properties.Mass());
  }
  return volumes;
}

vgr_v2::Record export_solid_step(const TriangleMesh& mesh, const std::filesystem::path& output_path,
                                 const vgr_v2::ProgressCallback& progress_callback) {
  const TriangleMesh prepared = prepare_step_mesh(mesh);
  const std::vector<TriangleMesh> components = watertight_components(prepared);
  if (components.empty()) throw std::runtime_error("The mesh does not contain a watertight solid.");
  std::int64_t total_faces = 0;
  for (const auto& component : components) total_faces += component.face_count();

  // The written B-Rep and the writer are freed while the file is read back.
  BackgroundRelease release;
  auto solids = std::make_unique<std::vector<TopoDS_Shape>>();
  solids->reserve(components.size());
  std::int64_t face_counter = 0;
  for (const auto& component : components) {
    solids->push_back(component_to_solid(component, face_counter, total_faces, progress_callback));
  }
  report(progress_callback, 82);
  // Every solid is checked while the writer transfers and writes them (both
  // only read the shapes); a rejected solid fails the export before any
  // failure of the writer is reported, as if it had been checked first.
  std::future<bool> checked = std::async(std::launch::async, [&shapes = *solids] {
    return std::all_of(shapes.begin(), shapes.end(), [](const TopoDS_Shape& solid) { return is_valid_shape(solid); });
  });
  std::exception_ptr writer_failure;
  try {
    write_step_shapes(*solids, StepRepresentation::manifold_solid_brep, output_path,
                      "OpenCascade could not transfer the solid to STEP.", "OpenCascade could not write the STEP file.",
                      {}, &release, false);
  } catch (...) {
    writer_failure = std::current_exception();
  }
  if (!checked.get()) throw std::runtime_error("OpenCascade rejected the generated B-Rep solid.");
  if (writer_failure) std::rethrow_exception(writer_failure);
  const auto written = static_cast<std::int64_t>(solids->size());
  release.release(std::move(solids));
  report(progress_callback, 92);
  const std::int64_t verified = verify_solid_step(output_path, written);
  report(progress_callback, 100);

  vgr_v2::Record record;
  record["source_triangles"] = mesh.face_count();
  record["step_triangles"] = prepared.face_count();
  record["solid_count"] = written;
  record["verified_solid_count"] = verified;
  record["brep_valid"] = true;
  return record;
}

}  // namespace vgr_app
