/*
 * Runs the two NURBS Surface jobs and decides whether an arrangement is the canonical one. The
 * surface worker builds a midsurface in the canonical window, fits it, and transforms the fit only
 * when the requested arrangement differs. The transform worker starts from an existing fit and
 * does the placing step alone. Both stop by throwing from inside their progress callbacks, and
 * both emit one NurbsSurfaceGeneration that carries the placed model together with the canonical
 * model and its cell.
 */
#include "vgr_app/documents/nurbs_workers.hpp"

#include <cmath>

#include "vgr_app/cad/nurbs/surface_transform.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {
namespace {


// Ties go to the even integer: in the fitting stage v = 10 gives 5.5, rounded to 6, and v = 30
// gives 16.5, rounded to 16.
int rounded(double value) { return static_cast<int>(vgr_v2::round_half_even(value)); }

}  // namespace

// The row count is tested first, so an empty origin list returns false before row 0 is read.
bool is_canonical_arrangement(const vgr_v2::Points& origins, const FractionalBound& lower,
                              const FractionalBound& upper) {
  if (origins.rows() != 1 || origins.row(0).cwiseAbs().maxCoeff() > 1e-8) return false;
  // Comes to 5.01e-6, so a lower bound of -0.500004 still counts as -0.5 while -0.50001 does not.
  // The origin test above is tighter, at 1e-8.
  const double slack = 1e-8 + 1e-5 * 0.5;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(lower[k] + 0.5) > slack || std::fabs(upper[k] - 0.5) > slack) return false;
  }
  return true;
}

NurbsSurfaceWorker::NurbsSurfaceWorker(vgr_v2::TriangleMesh mesh, vgr_v2::Points fractional_origins,
                                       const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                                       const FractionalBound& fractional_upper,
                                       std::optional<PeriodicPatchSource> periodic_source)
    : ProcessingWorker("Generating the NURBS Surface"),
      mesh_(std::move(mesh)),
      origins_(std::move(fractional_origins)),
      cell_matrix_(cell_matrix),
      lower_(fractional_lower),
      upper_(fractional_upper),
      periodic_source_(std::move(periodic_source)) {
  // Lets Qt carry the result pointer through a queued connection when the receiver lives in
  // another thread.
  qRegisterMetaType<NurbsSurfaceGenerationPtr>();
}

void NurbsSurfaceWorker::execute() {
  const auto cancelled = cancellation_query();
  // Every progress value is also a point where the job can be stopped.
  const auto emit_checked = [this, cancelled](int value) {
    // The value goes out before the check, so a cancelled job may still report one last step.
    emit progress(value);
    throw_if_interrupted(cancelled);
  };
  emit_checked(2);
  set_step("assembling the canonical midsurface");
  // Uses a single zero origin and the cell window instead of origins_, lower_ and upper_, which
  // keeps the fit independent of the requested arrangement. This stage covers progress 2 to 20.
  const vgr_v2::TriangleMesh mid_surface =
      materialize_periodic_mesh(mesh_, vgr_v2::Points::Zero(1, 3), cell_matrix_, CELL_LOWER, CELL_UPPER,
                                [&](double f) { emit_checked(2 + rounded(18.0 * f)); });
  set_step("fitting the NURBS patches");
  // Covers progress 20 to 75; v = 50 gives 27.5, rounded to 28, so 48 is shown. Without periodic
  // data the fit receives a null pointer.
  NurbsSurfaceResult fitted =
      generate_nurbs_surface(mid_surface, periodic_source_ ? &*periodic_source_ : nullptr, cell_matrix_,
                             CELL_LOWER, CELL_UPPER, [&](int v) { emit_checked(20 + rounded(55.0 * v / 100.0)); });
  auto result = std::make_shared<NurbsSurfaceGeneration>();
  // Stored before the placing step below overwrites fitted, which would otherwise lose the
  // canonical model.
  result->canonical_model = fitted.model;
  result->canonical_cell_matrix = cell_matrix_;
  if (is_canonical_arrangement(origins_, lower_, upper_)) {
    result->model = fitted.model;
    emit_checked(100);
  } else {
    set_step("placing the NURBS Surface in the arrangement");
    // Source and target cell are the same here, so only the arrangement changes. Covers progress
    // 75 to 100.
    fitted = transform_nurbs_surface(fitted.model, cell_matrix_, cell_matrix_, origins_, lower_, upper_,
                                     [&](int v) { emit_checked(75 + rounded(25.0 * v / 100.0)); });
    result->model = fitted.model;
  }
  // Preview and info come from whichever step ran last, so they match result->model and not
  // necessarily the canonical model.
  result->preview = std::make_shared<const vgr_v2::TriangleMesh>(std::move(fitted.preview));
  result->info = std::move(fitted.info);
  emit generated(result);
}

NurbsTransformWorker::NurbsTransformWorker(NurbsSurfaceCadModelPtr canonical_model,
                                           const vgr_v2::CellMatrix& canonical_cell_matrix,
                                           const vgr_v2::CellMatrix& target_cell_matrix,
                                           vgr_v2::Points fractional_origins, const FractionalBound& fractional_lower,
                                           const FractionalBound& fractional_upper, QVariant request_token)
    : ProcessingWorker("Placing the NURBS Surface"),
      canonical_model_(std::move(canonical_model)),
      canonical_cell_matrix_(canonical_cell_matrix),
      target_cell_matrix_(target_cell_matrix),
      origins_(std::move(fractional_origins)),
      lower_(fractional_lower),
      upper_(fractional_upper),
      request_token_(std::move(request_token)) {
  qRegisterMetaType<NurbsSurfaceGenerationPtr>();
}

void NurbsTransformWorker::execute() {
  const auto cancelled = cancellation_query();
  set_step("placing the NURBS Surface in the arrangement");
  NurbsSurfaceResult placed =
      transform_nurbs_surface(canonical_model_, canonical_cell_matrix_, target_cell_matrix_, origins_, lower_, upper_,
                              [&](int v) {
                                // Placing is the whole job here, so its percentage is passed on
                                // unscaled.
                                emit progress(v);
                                throw_if_interrupted(cancelled);
                              });
  auto result = std::make_shared<NurbsSurfaceGeneration>();
  result->preview = std::make_shared<const vgr_v2::TriangleMesh>(std::move(placed.preview));
  result->info = std::move(placed.info);
  result->model = placed.model;
  // The canonical model and cell recorded in the placed model take precedence; each falls back
  // separately to this job's input when absent.
  result->canonical_model = placed.model->canonical_model ? placed.model->canonical_model : canonical_model_;
  result->canonical_cell_matrix = placed.model->canonical_cell_matrix.value_or(canonical_cell_matrix_);
  // Handed back unchanged, so the receiver can tell which request the result answers.
  result->request_token = request_token_;
  emit generated(result);
}

}  // namespace vgr_app
