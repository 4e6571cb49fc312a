/*
 * Repeats the periodic cell mesh over an enlarged window and fits a NURBS surface to it, turning
 * missing input or a failed fit into a null pointer.
 */
#include "vgr_app/cad/nurbs/cutting_surface.hpp"

#include <stdexcept>

#include "vgr_app/cad/nurbs/nurbs_surface.hpp"

namespace vgr_app {

NurbsSurfaceCadModelPtr _nurbs_cutting_surface(const PeriodicSurfaceSource& periodic,
                                               const PeriodicPatchSource* periodic_source, double thickness_mm,
                                               const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& lower,
                                               const FractionalBound& upper) {
  if (!periodic.available() || !periodic_source) return {};
  const auto [grown_lower, grown_upper] = _grown_window(cell_matrix, lower, upper, thickness_mm);
  try {
    const vgr_v2::TriangleMesh grown = _materialize_lattice_copies(
        *periodic.cell_mesh, periodic.fractional_origins->row(0), cell_matrix, grown_lower, grown_upper);
    // The fit gets the same grown bounds as the mesh, so both describe one window.
    return generate_nurbs_surface(grown, periodic_source, cell_matrix, grown_lower, grown_upper).model;
  } catch (const std::runtime_error&) {
    // This surface is optional: given null, generate_nurbs_inversion cuts with the wall model's
    // own solids.
    return {};
  } catch (const std::invalid_argument&) {
    return {};
  }
}

}  // namespace vgr_app
