#include "vgr_app/cad/nurbs/cutting_surface.hpp"

#include <Eigen/LU>

#include <stdexcept>

#include "vgr_app/cad/nurbs/nurbs_surface.hpp"

namespace vgr_app {

NurbsSurfaceCadModelPtr _nurbs_cutting_surface(const PeriodicSurfaceSource& periodic,
                                               const PeriodicPatchSource* periodic_source, double thickness_mm,
                                               const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& lower,
                                               const FractionalBound& upper) {
  if (!periodic.available() || !periodic_source) return {};
  const Eigen::Matrix3d inverse = cell_matrix.inverse();
  FractionalBound grown_lower{}, grown_upper{};
  for (std::size_t k = 0; k < 3; ++k) {
    // Fractional coordinate k grows by |column k of the inverse| per mm
    // across its planes.
    const double margin = thickness_mm * inverse.col(static_cast<Eigen::Index>(k)).norm();
    grown_lower[k] = lower[k] - margin;
    grown_upper[k] = upper[k] + margin;
  }
  const vgr_v2::Points fractional = vgr_v2::transform_points(periodic.cell_mesh->vertices, inverse);
  const vgr_v2::Points origins =
      _covering_origins(fractional.colwise().minCoeff(), fractional.colwise().maxCoeff(),
                        periodic.fractional_origins->row(0), grown_lower, grown_upper);
  try {
    const vgr_v2::TriangleMesh grown =
        materialize_periodic_mesh(*periodic.cell_mesh, origins, cell_matrix, grown_lower, grown_upper);
    return generate_nurbs_surface(grown, periodic_source, cell_matrix, grown_lower, grown_upper).model;
  } catch (const std::runtime_error&) {
    return {};
  } catch (const std::invalid_argument&) {
    return {};
  }
}

}  // namespace vgr_app
