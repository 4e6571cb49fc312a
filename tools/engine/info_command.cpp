/*
 * Summarises LQX files, one JSON line for each, in the order given. A file is parsed, each of its
 * surfaces is turned into a record, and the line is printed before the next file is opened. An
 * exception replaces that file's line with an error record and sets the final status to 1, but
 * does not stop the loop.
 */
#include "tools/engine/info_command.hpp"

#include "tools/engine/commands.hpp"
#include "tools/engine/json_output.hpp"
#include "vgr_v2/centered_source.hpp"
#include "vgr_v2/parser.hpp"
#include "vgr_v2/periodic_mesh.hpp"

namespace vgr_tools {

vgr_v2::Record surface_info(const vgr_v2::TPS& surface) {
  vgr_v2::Record ocs = vgr_v2::Record::array();
  for (int r = 0; r < 3; ++r) ocs.push_back({surface.ocs(r, 0), surface.ocs(r, 1), surface.ocs(r, 2)});
  // The cell counts come from meshes built here for the purpose, so a failure while building one
  // fails the whole file's line.
  const auto cell_mesh = vgr_v2::PeriodicMesh::from_surface(surface).to_cell_mesh();

  vgr_v2::Record info;
  info["name"] = surface.name;
  info["rings"] = surface.rings;
  info["ring_types"] = surface.ring_types;
  info["ring_sizes"] = surface.ring_sizes;
  info["bound_sizes"] = surface.bound_sizes;
  info["bound_degrees"] = surface.bound_degrees;
  info["ocs"] = std::move(ocs);
  info["fractional_vertices"] = surface.fractional_vertices.rows();
  info["facets"] = surface.facets.rows();
  info["topology_info"] = surface.topology_info;
  info["centered_cell"] = {{"vertices", cell_mesh.vertex_count()}, {"faces", cell_mesh.face_count()}};
  const auto source = vgr_v2::centered_source_mesh(surface);
  info["centered_source"] = {{"vertices", source.vertex_count()}, {"faces", source.face_count()}};
  return info;
}

int run_info(const std::vector<std::string>& files, std::ostream& out) {
  if (files.empty()) throw UsageError{"info: at least one FILE is required"};
  int status = 0;
  for (const auto& file : files) {
    vgr_v2::Record line;
    try {
      const vgr_v2::Parser parser(file);
      line["path"] = parser.path;
      vgr_v2::Record surfaces = vgr_v2::Record::array();
      for (const auto& surface : parser.surfaces) surfaces.push_back(surface_info(surface));
      // The list is attached only when every surface has been summarised. If one throws, the catch
      // block overwrites the whole record, so no partial list is printed.
      line["surfaces"] = std::move(surfaces);
    } catch (const std::exception& error) {
      // Report this file and go on with the next one.
      line = error_record(file, error);
      status = 1;
    }
    // Flushing per file lets a reader of the output see each result while later files are still
    // being worked on.
    out << json_line(line) << '\n' << std::flush;
  }
  return status;
}

}  // namespace vgr_tools
