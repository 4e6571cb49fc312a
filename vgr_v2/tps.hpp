#pragma once
// TPS: one triangulated periodic surface of an LQX file.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "vgr_v2/errors.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_v2 {

class TPS {
 public:
  // ring_vertices: the rings in file order, each k x 3 fractional points;
  // they are released once triangulated (a moved-in list is not kept beside
  // the surface's own arrays).
  TPS(std::string path, std::string name, std::string rings, const std::vector<double>& lengths,
      const std::vector<double>& angles, std::vector<Points> ring_vertices, std::vector<std::string> ring_types = {});

  std::string path;
  std::string name;
  std::string rings;
  std::vector<std::string> ring_types;
  std::vector<std::int64_t> ring_sizes;
  std::array<double, 3> bound_sizes{};
  std::array<double, 3> bound_degrees{};
  CellMatrix ocs;
  Points fractional_vertices;
  Indices periodic_facets;
  Indices facets;
  IndexVector periodic_face_regions;
  Points vertices;
  TriangleMesh mesh;
  TriangleMesh cell;
  Record topology_info;

  // Set by smoothing; empty before.
  std::optional<TriangleMesh> s_mesh;
  Record smoothing_info;  // null until smoothed
  std::optional<Points> _smoothed_periodic_vertices;
  std::optional<Indices> _smoothed_periodic_faces;
  std::optional<FaceShifts> _smoothed_periodic_shifts;
  std::optional<IndexVector> _smoothed_periodic_regions;  // empty also when the mesh had none

  // The centred unit-cell box mesh for `ocs`.
  TriangleMesh create_cell() const;
  // Copies of the three cell vectors (the rows of `ocs`).
  std::array<Eigen::RowVector3d, 3> true_coords() const;

  // Curvature-minimising smoothing; sets the smoothing fields and returns s_mesh.
  // `cancelled` is asked before every candidate evaluation and refinement; when
  // it says so, smoothing ends with Interrupted and leaves the fields unset.
  const TriangleMesh& smooth(const ProgressCallback& progress_callback = {}, const CancellationQuery& cancelled = {});
  const TriangleMesh& smooth_no_pce();
  bool is_smoothed() const { return s_mesh.has_value(); }
};

}  // namespace vgr_v2
