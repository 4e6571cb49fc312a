#include "tools/engine/core/patches_command.hpp"

#include <BRepBuilderAPI_MakeVertex.hxx>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>

#include "tools/engine/json_output.hpp"
#include "tools/engine/structure_options.hpp"
#include "vgr_app/cad/nurbs/boundary_chains.hpp"
#include "vgr_app/cad/nurbs/edge_fitting.hpp"
#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_tools {
namespace {

using vgr_v2::format_count;
using vgr_v2::Record;

constexpr vgr_app::FractionalBound CANONICAL_LOWER{-0.5, -0.5, -0.5};
constexpr vgr_app::FractionalBound CANONICAL_UPPER{0.5, 0.5, 0.5};

// Every chain fitted with one edge between shared CAD vertices, as the patch
// surfaces will use them.
Record fit_edges(const std::vector<vgr_app::Chain>& chains, const vgr_v2::Points& vertices, double tolerance) {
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
    const auto fitted =
        vgr_app::_interpolated_edge(points, tolerance, cad_vertex(chain.vertices.front()), cad_vertex(chain.vertices.back()));
    ++(fitted.curve.IsNull() ? straight : curved);
    deviation = std::max(deviation, vgr_app::_fitted_edge_deviation(fitted, points));
  }
  return {{"fitted", curved + straight}, {"curved", curved}, {"straight", straight}, {"max_deviation_mm", deviation}};
}

Record atlas_summary(vgr_v2::TPS& surface) {
  const auto start = std::chrono::steady_clock::now();
  surface.smooth_no_pce();
  const auto source = vgr_app::periodic_patch_source(surface);
  if (!source) throw std::invalid_argument("The surface carries no periodic ring data.");
  const vgr_v2::TriangleMesh mid_surface = vgr_app::materialize_periodic_mesh(
      *surface.s_mesh, vgr_v2::Points::Zero(1, 3), surface.ocs, CANONICAL_LOWER, CANONICAL_UPPER);
  const auto keys = vgr_app::_classify_mid_surface_patches(mid_surface, *source, surface.ocs);
  const auto patch_ids = vgr_app::_connected_patch_ids(mid_surface.faces, keys);
  const double tolerance = vgr_app::_fit_tolerance(mid_surface.vertices);
  const auto split =
      vgr_app::_split_cell_boundary_chains(vgr_app::_surface_interface_chains(mid_surface.faces, patch_ids),
                                           mid_surface.vertices, surface.ocs, CANONICAL_LOWER, CANONICAL_UPPER, tolerance);
  const Record edges = fit_edges(split.chains, mid_surface.vertices, tolerance);

  const std::int64_t patches = patch_ids.size() > 0 ? patch_ids.maxCoeff() + 1 : 0;
  std::vector<std::int64_t> sizes(static_cast<std::size_t>(patches), 0);
  for (Eigen::Index f = 0; f < patch_ids.size(); ++f) ++sizes[static_cast<std::size_t>(patch_ids(f))];
  std::int64_t interface = 0, free_border = 0, closed = 0;
  for (const auto& chain : split.chains) {
    ++(chain.is_free_border() ? free_border : interface);
    if (chain.is_closed()) ++closed;
  }
  Record summary;
  summary["name"] = surface.name;
  summary["rings"] = surface.ring_sizes.size();
  summary["mid_surface"] = {{"vertices", mid_surface.vertex_count()}, {"triangles", mid_surface.face_count()}};
  summary["patch_count"] = patches;
  summary["chains"] = {{"interface", interface}, {"free_border", free_border}, {"closed", closed}};
  summary["cell_boundary"] = split.statistics;
  summary["largest_patch_triangles"] = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
  summary["smallest_patch_triangles"] = sizes.empty() ? 0 : *std::min_element(sizes.begin(), sizes.end());
  summary["fit_tolerance_mm"] = tolerance;
  summary["edges"] = edges;
  summary["elapsed_seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

std::string triangles(std::int64_t count) { return format_count(count) + (count == 1 ? " triangle" : " triangles"); }

std::string summary_text(const Record& s) {
  const auto count = [&](const Record& value) { return format_count(value.get<std::int64_t>()); };
  const Record& chains = s["chains"];
  const Record& cell = s["cell_boundary"];
  const Record& edges = s["edges"];
  std::string text = s["name"].get<std::string>() + ": " + count(s["patch_count"]) + " patches from " +
                     count(s["rings"]) + " rings on " + triangles(s["mid_surface"]["triangles"].get<std::int64_t>()) +
                     "\n";
  text += "chains: " + count(chains["interface"]) + " interface · " + count(chains["free_border"]) +
          " free border · " + count(chains["closed"]) + " closed\n";
  text += "cell boundary: " + count(cell["cell_boundary_segment_count"]) + " segments · " +
          count(cell["cell_boundary_corner_count"]) + " corners · " + count(cell["cell_boundary_unsplit_count"]) +
          " unsplit\n";
  text += "patch size: largest " + triangles(s["largest_patch_triangles"].get<std::int64_t>()) + " · smallest " +
          triangles(s["smallest_patch_triangles"].get<std::int64_t>()) + "\n";
  text += "fitted edges: " + count(edges["fitted"]) + " (" + count(edges["curved"]) + " curved, " +
          count(edges["straight"]) + " straight) · max deviation " +
          vgr_v2::format_general(edges["max_deviation_mm"].get<double>(), 3) + " mm · fit tolerance " +
          vgr_v2::format_general(s["fit_tolerance_mm"].get<double>(), 3) + " mm\n";
  text += "time: " + vgr_v2::format_fixed(s["elapsed_seconds"].get<double>(), 3) + " s";
  return text;
}

}  // namespace

int run_patches(const std::vector<std::string>& arguments, std::ostream& out) {
  const StructureOptions options = parse_structure_options("patches", arguments);
  std::optional<vgr_v2::Parser> parser = read_structure_file(options, out);
  if (!parser) return 1;
  vgr_v2::TPS& surface = chosen_structure(*parser, options, "patches");
  Record summary;
  try {
    summary = atlas_summary(surface);
  } catch (const std::exception& error) {
    out << json_line(error_record(options.file, error)) << '\n';
    return 1;
  }
  out << (options.json ? json_line(summary) : summary_text(summary)) << '\n';
  return 0;
}

}  // namespace vgr_tools
