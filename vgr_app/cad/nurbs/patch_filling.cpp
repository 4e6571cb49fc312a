#include "vgr_app/cad/nurbs/patch_filling.hpp"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFill_Filling.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>

#include "vgr_app/cad/nurbs/boundary_chains.hpp"
#include "vgr_app/cad/nurbs/edge_fitting.hpp"
#include "vgr_app/cad/nurbs/occt_failure.hpp"
#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/numeric.hpp"
#include "vgr_v2/threads.hpp"

namespace vgr_app {

using vgr_v2::Points;

namespace {

// BRepFill_Filling settings, the same for every patch and for the retry.
// Every constraint is of order 0 (C0 edges, points), so the deformation
// minimises the order-2 energy, as OpenCASCADE recommends (constraint order
// + 2). The order-3 energy lets small border patches with few interior points
// fold over themselves: faces that pass BRepCheck yet leave their patch by up
// to 1.6 % of the cell (large gyroid sample), or by whole cells at order 4.
constexpr int FILL_DEGREE = 2;
constexpr int FILL_POINTS_ON_CURVE = 12;
constexpr int FILL_ITERATIONS = 2;
constexpr bool FILL_ANISOTROPY = false;
constexpr double FILL_TOL_2D = 1e-5;
constexpr double FILL_TOL_ANGULAR = 0.01;
constexpr double FILL_TOL_CURVATURE = 0.08;
constexpr int FILL_MAX_DEGREE = 8;
constexpr int FILL_MAX_SEGMENTS = 12;


// What one filling needs, owned by the thread that fills it: the boundary
// edges are deep copies, so no OpenCASCADE object is reached by two threads.
struct PatchTask {
  std::vector<TopoDS_Edge> edges;
  std::vector<gp_Pnt> points;
};

std::uint64_t edge_key(std::int64_t a, std::int64_t b) {
  const auto lo = static_cast<std::uint64_t>(std::min(a, b));
  const auto hi = static_cast<std::uint64_t>(std::max(a, b));
  return (lo << 32) ^ hi;  // vertex indexes of a midsurface stay far below 2^32
}

std::optional<TopoDS_Face> fill(const PatchTask& task, double fit_tolerance, bool with_points) {
  try {
    BRepFill_Filling filling(FILL_DEGREE, FILL_POINTS_ON_CURVE, FILL_ITERATIONS, FILL_ANISOTROPY, FILL_TOL_2D,
                             fit_tolerance, FILL_TOL_ANGULAR, FILL_TOL_CURVATURE, FILL_MAX_DEGREE, FILL_MAX_SEGMENTS);
    for (const TopoDS_Edge& edge : task.edges) filling.Add(edge, GeomAbs_C0, Standard_True);
    if (with_points) {
      for (const gp_Pnt& point : task.points) filling.Add(point);
    }
    filling.Build();
    if (!filling.IsDone()) return std::nullopt;
    TopoDS_Face face = filling.Face();
    if (face.IsNull() || !BRepCheck_Analyzer(face).IsValid()) return std::nullopt;
    return face;
  } catch (const Standard_Failure&) {
    return std::nullopt;  // OpenCASCADE reports many filling failures by throwing
  }
}

std::optional<TopoDS_Face> fill_patch(const PatchTask& task, double fit_tolerance) {
  if (task.edges.size() < 2) return std::nullopt;
  if (auto face = fill(task, fit_tolerance, true)) return face;
  return fill(task, fit_tolerance, false);
}

// Fills every task on `threads` threads. Progress is reported on the calling
// thread; when the callback throws, the workers stop taking new patches and
// the exception is rethrown after all of them have been joined.
std::vector<std::optional<TopoDS_Face>> fill_all(const std::vector<PatchTask>& tasks, double fit_tolerance,
                                                 int threads, const FractionCallback& progress) {
  const std::size_t n = tasks.size();
  std::vector<std::optional<TopoDS_Face>> faces(n);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t done = 0;
  std::exception_ptr failure;  // the first failure of any thread or of the progress, under `mutex`
  const auto work = [&] {
    for (;;) {
      if (stop.load()) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= n) return;
      std::exception_ptr error;
      try {
        faces[i] = fill_patch(tasks[i], fit_tolerance);
      } catch (...) {  // not an OpenCASCADE failure (those mean "not filled"): out of memory and the like
        error = std::current_exception();
        stop.store(true);
      }
      {
        const std::lock_guard lock(mutex);
        ++done;
        if (error && !failure) failure = error;
      }
      changed.notify_one();
    }
  };
  const std::size_t workers = n == 0 ? 0 : std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1, n);
  if (workers <= 1) {
    for (std::size_t i = 0; i < n; ++i) {
      faces[i] = fill_patch(tasks[i], fit_tolerance);
      if (progress) progress(static_cast<double>(i + 1) / static_cast<double>(n));
    }
    return faces;
  }
  std::vector<std::thread> pool;
  pool.reserve(workers);
  try {
    for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(work);
  } catch (...) {  // no thread left to start: end the started ones first
    stop.store(true);
    for (auto& thread : pool) thread.join();
    throw;
  }
  {
    std::unique_lock lock(mutex);
    std::size_t reported = 0;
    while (reported < n && !failure) {
      changed.wait(lock, [&] { return done > reported || failure; });
      if (failure) break;
      reported = done;
      if (!progress) continue;
      lock.unlock();
      try {
        progress(static_cast<double>(reported) / static_cast<double>(n));
      } catch (...) {
        stop.store(true);
        lock.lock();
        if (!failure) failure = std::current_exception();
        break;
      }
      lock.lock();
    }
  }
  for (auto& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
  return faces;
}

std::string failure_message(std::size_t count) {
  return "OpenCascade could not build " + vgr_v2::format_count(static_cast<std::int64_t>(count)) +
         (count == 1 ? " NURBS midsurface patch." : " NURBS midsurface patches.");
}

}  // namespace

std::int64_t _patch_interior_point_budget(std::int64_t triangle_count) {
  const double wanted = vgr_v2::round_half_even(1.75 * std::sqrt(static_cast<double>(triangle_count)));
  return std::min<std::int64_t>(MAX_PATCH_INTERIOR_POINTS,
                                std::max<std::int64_t>(MIN_PATCH_INTERIOR_POINTS, static_cast<std::int64_t>(wanted)));
}

std::vector<std::int64_t> _farthest_point_indexes(const Points& points, std::int64_t count) {
  const Eigen::Index n = points.rows();
  std::vector<std::int64_t> picks;
  if (count >= n) {
    for (Eigen::Index i = 0; i < n; ++i) picks.push_back(i);
    return picks;
  }
  if (count <= 0) return picks;
  const Eigen::RowVector3d centroid = points.colwise().mean();
  Eigen::Index first = 0;
  (points.rowwise() - centroid).rowwise().squaredNorm().maxCoeff(&first);  // first index among equal maxima
  Eigen::VectorXd nearest = (points.rowwise() - points.row(first)).rowwise().squaredNorm();
  picks.push_back(first);
  while (static_cast<std::int64_t>(picks.size()) < count) {
    Eigen::Index pick = 0;
    nearest.maxCoeff(&pick);
    picks.push_back(pick);
    nearest = nearest.cwiseMin((points.rowwise() - points.row(pick)).rowwise().squaredNorm());
  }
  return picks;
}

AdaptivePatchSurface _build_adaptive_patch_surface(const vgr_v2::TriangleMesh& mesh,
                                                   const vgr_v2::IndexVector& patch_ids, double fit_tolerance,
                                                   const FractionCallback& progress,
                                                   const vgr_v2::CellMatrix& cell_matrix,
                                                   const std::optional<FractionalBound>& fractional_lower,
                                                   const std::optional<FractionalBound>& fractional_upper,
                                                   std::optional<int> threads) {
  const Points& vertices = mesh.vertices;
  const vgr_v2::Indices& faces = mesh.faces;
  if (patch_ids.size() != faces.rows()) {
    throw std::invalid_argument("The patch labelling must have one entry per midsurface triangle.");
  }
  const std::int64_t patch_count = patch_ids.size() > 0 ? patch_ids.maxCoeff() + 1 : 0;
  const auto patches = static_cast<std::size_t>(patch_count);

  // How each patch traverses each of its edges; the last triangle wins.
  std::vector<std::unordered_map<std::uint64_t, std::pair<std::int64_t, std::int64_t>>> sides(patches);
  std::vector<std::int64_t> triangle_counts(patches, 0);
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    const auto p = static_cast<std::size_t>(patch_ids(f));
    ++triangle_counts[p];
    for (int k = 0; k < 3; ++k) {
      const std::int64_t a = faces(f, k), b = faces(f, (k + 1) % 3);
      sides[p][edge_key(a, b)] = {a, b};
    }
  }

  const SplitChains split = _split_cell_boundary_chains(_surface_interface_chains(faces, patch_ids), vertices,
                                                        cell_matrix, fractional_lower, fractional_upper, fit_tolerance);

  std::map<std::int64_t, TopoDS_Vertex> cad_vertices;
  const auto cad_vertex = [&](std::int64_t v) {
    auto found = cad_vertices.find(v);
    if (found == cad_vertices.end()) {
      const gp_Pnt point(vertices(v, 0), vertices(v, 1), vertices(v, 2));
      found = cad_vertices.emplace(v, BRepBuilderAPI_MakeVertex(point).Vertex()).first;
    }
    return found->second;
  };
  std::vector<PatchTask> tasks(patches);
  std::vector<std::set<std::int64_t>> boundary(patches);
  for (const Chain& chain : split.chains) {
    Points points(static_cast<Eigen::Index>(chain.vertices.size()), 3);
    for (std::size_t i = 0; i < chain.vertices.size(); ++i) {
      points.row(static_cast<Eigen::Index>(i)) = vertices.row(chain.vertices[i]);
    }
    const FittedEdge fitted = _interpolated_edge(points, fit_tolerance, cad_vertex(chain.vertices.front()),
                                                 cad_vertex(chain.vertices.back()));
    const std::int64_t first = chain.vertices[0], second = chain.vertices[1];
    for (const std::int64_t p : {chain.key.first, chain.key.second}) {
      if (p < 0) continue;
      const auto& side = sides[static_cast<std::size_t>(p)].at(edge_key(first, second));
      const bool forward = side.first == first && side.second == second;
      // Each patch gets its own deep copy: the fillings run on several
      // threads and must not share any OpenCASCADE object. Sewing joins the
      // copies again along their common geometry.
      const TopoDS_Shape oriented = forward ? TopoDS_Shape(fitted.edge) : fitted.edge.Reversed();
      const TopoDS_Shape copy = _with_occt_failure_as("Could not interpolate a shared CAD patch boundary.", [&] {
        return BRepBuilderAPI_Copy(oriented, Standard_True, Standard_False).Shape();
      });
      tasks[static_cast<std::size_t>(p)].edges.push_back(TopoDS::Edge(copy));
      boundary[static_cast<std::size_t>(p)].insert(chain.vertices.begin(), chain.vertices.end());
    }
  }

  // Interior point constraints: each patch's own vertices off its boundary.
  std::vector<std::set<std::int64_t>> patch_vertices(patches);
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    auto& set = patch_vertices[static_cast<std::size_t>(patch_ids(f))];
    for (int k = 0; k < 3; ++k) set.insert(faces(f, k));
  }
  for (std::size_t p = 0; p < patches; ++p) {
    std::vector<std::int64_t> candidates;
    for (const std::int64_t v : patch_vertices[p]) {
      if (!boundary[p].count(v)) candidates.push_back(v);
    }
    if (candidates.empty()) continue;
    Points candidate_points(static_cast<Eigen::Index>(candidates.size()), 3);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      candidate_points.row(static_cast<Eigen::Index>(i)) = vertices.row(candidates[i]);
    }
    for (const std::int64_t i : _farthest_point_indexes(candidate_points, _patch_interior_point_budget(triangle_counts[p]))) {
      tasks[p].points.emplace_back(candidate_points(i, 0), candidate_points(i, 1), candidate_points(i, 2));
    }
  }

  const auto filled = fill_all(tasks, fit_tolerance, threads.value_or(vgr_v2::thread_count()), progress);
  std::vector<std::int64_t> failed;
  for (std::size_t p = 0; p < patches; ++p) {
    if (!filled[p]) failed.push_back(static_cast<std::int64_t>(p));
  }
  if (!failed.empty()) throw _AdaptivePatchBuildError(failed.front(), failure_message(failed.size()), failed);

  double diagonal = 0.0;
  if (vertices.rows() > 0) diagonal = (vertices.colwise().maxCoeff() - vertices.colwise().minCoeff()).norm();
  const char* sew_failed = "NURBS midsurface patches did not sew into a valid shell.";
  const TopoDS_Shape sewn = _with_occt_failure_as(sew_failed, [&] {
    BRepBuilderAPI_Sewing sewing(std::max(1e-7 * diagonal, 1e-7), Standard_True, Standard_True, Standard_True,
                                 Standard_False);
    for (const auto& face : filled) sewing.Add(*face);
    sewing.Perform();
    return sewing.SewedShape();
  });
  // The check of the whole shell runs on OpenCASCADE's own threads.
  const bool valid = !sewn.IsNull() && _with_occt_failure_as(sew_failed, [&] {
    return BRepCheck_Analyzer(sewn, Standard_True, Standard_True).IsValid() == Standard_True;
  });
  if (!valid) throw std::runtime_error(sew_failed);

  AdaptivePatchSurface result;
  result.shapes.push_back(sewn);
  result.faces_built = patch_count;
  result.cell_boundary_statistics = split.statistics;
  return result;
}

}  // namespace vgr_app
