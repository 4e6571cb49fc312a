/*
 * Builds a record of figures on how the mid-surface of one periodic cell divides into patches, and
 * on how well the curves between those patches can be fitted. The periodic mesh is materialized
 * between the cell bounds, its triangles are classified and grouped into connected patches, and
 * the chains between patches are split at the cell boundary. The split chains are then fitted as
 * CAD edges, only to count them and measure their deviation; the edges themselves are dropped. One
 * tolerance, taken from the mesh vertices, serves both the splitting and the fitting.
 */
#include "vgr_app/cad/nurbs/atlas_summary.hpp"

#include <BRepBuilderAPI_MakeVertex.hxx>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "vgr_app/cad/nurbs/boundary_chains.hpp"
#include "vgr_app/cad/nurbs/edge_fitting.hpp"
#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_app {
namespace {

using vgr_v2::Record;


// Every chain fitted with one edge between shared CAD vertices, as the patch
// surfaces will use them.
Record fit_edges(const std::vector<Chain>& chains, const vgr_v2::Points& vertices, double tolerance) {
  // Keyed by mesh vertex index, so chains that end at the same mesh vertex get the same CAD vertex
  // instead of coincident copies.
  std::map<std::int64_t, TopoDS_Vertex> cad_vertices;
  const auto cad_vertex = [&](std::int64_t v) {
    auto found = cad_vertices.find(v);
    if (found == cad_vertices.end()) {
      found = cad_vertices.emplace(v, BRepBuilderAPI_MakeVertex(gp_Pnt(vertices(v, 0), vertices(v, 1), vertices(v, 2))))
                  .first;
    }
    return found->second;
  };
  std::int64_t curved = 0, straight = 0;
  double deviation = 0.0;
  for (const auto& chain : chains) {
    vgr_v2::Points points(static_cast<Eigen::Index>(chain.vertices.size()), 3);
    for (std::size_t i = 0; i < chain.vertices.size(); ++i) {
      points.row(static_cast<Eigen::Index>(i)) = vertices.row(chain.vertices[i]);
    }
    // The end vertices are read with front() and back(), so a chain must not be empty.
    const auto fitted =
        _interpolated_edge(points, tolerance, cad_vertex(chain.vertices.front()), cad_vertex(chain.vertices.back()));
    // A null curve marks an edge that was left straight.
    ++(fitted.curve.IsNull() ? straight : curved);
    deviation = std::max(deviation, _fitted_edge_deviation(fitted, points));
  }
  return {{"fitted", curved + straight}, {"curved", curved}, {"straight", straight}, {"max_deviation_mm", deviation}};
}

}  // namespace

Record patch_atlas_summary(const vgr_v2::TPS& surface) {
  const auto source = periodic_patch_source(surface);
  // Must come first, as both the source and the mesh are dereferenced below.
  if (!source || !surface.s_mesh) throw std::invalid_argument("The surface carries no periodic ring data.");
  const vgr_v2::TriangleMesh mid_surface = materialize_periodic_mesh(
      *surface.s_mesh, vgr_v2::Points::Zero(1, 3), surface.ocs, CELL_LOWER, CELL_UPPER);
  const auto keys = _classify_mid_surface_patches(mid_surface, *source, surface.ocs);
  const auto patch_ids = _connected_patch_ids(mid_surface.faces, keys);
  const double tolerance = _fit_tolerance(mid_surface.vertices);
  const auto split =
      _split_cell_boundary_chains(_surface_interface_chains(mid_surface.faces, patch_ids),
                                           mid_surface.vertices, surface.ocs, CELL_LOWER, CELL_UPPER, tolerance);
  const Record edges = fit_edges(split.chains, mid_surface.vertices, tolerance);

  // Patch ids count from 0: ids 0, 0, 1, 2 give 3 patches with sizes 2, 1, 1. The size check is
  // needed because maxCoeff() requires a non-empty vector.
  const std::int64_t patches = patch_ids.size() > 0 ? patch_ids.maxCoeff() + 1 : 0;
  std::vector<std::int64_t> sizes(static_cast<std::size_t>(patches), 0);
  for (Eigen::Index f = 0; f < patch_ids.size(); ++f) ++sizes[static_cast<std::size_t>(patch_ids(f))];
  std::int64_t interface = 0, free_border = 0, closed = 0;
  for (const auto& chain : split.chains) {
    ++(chain.is_free_border() ? free_border : interface);
    // Closed chains are counted a second time here, so interface plus free_border alone equals the
    // number of chains.
    if (chain.is_closed()) ++closed;
  }
  Record summary;
  summary["rings"] = surface.ring_sizes.size();
  summary["mid_surface"] = {{"vertices", mid_surface.vertex_count()}, {"triangles", mid_surface.face_count()}};
  summary["patch_count"] = patches;
  summary["chains"] = {{"interface", interface}, {"free_border", free_border}, {"closed", closed}};
  summary["cell_boundary"] = split.statistics;
  summary["largest_patch_triangles"] = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
  summary["smallest_patch_triangles"] = sizes.empty() ? 0 : *std::min_element(sizes.begin(), sizes.end());
  summary["fit_tolerance_mm"] = tolerance;
  summary["edges"] = edges;
  return summary;
}

}  // namespace vgr_app
