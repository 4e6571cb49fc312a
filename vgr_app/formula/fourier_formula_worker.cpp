/*
 * Runs one Fourier fit as a background job. The constructor copies the inputs and turns the Qt
 * strings into standard ones, then execute() passes those members to fit_periodic_fourier along
 * with the base class's progress and cancellation hooks.
 */
#include "vgr_app/formula/fourier_formula_worker.hpp"

#include <memory>
#include <utility>

namespace vgr_app {

FourierFormulaWorker::FourierFormulaWorker(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                           FourierFormulaSettings settings,
                                           const std::array<double, 3>& fractional_offset,
                                           const vgr_v2::Point& fractional_lower,
                                           const vgr_v2::Point& fractional_upper, const QString& source_name,
                                           const QString& surface_name)
    : ProcessingWorker("Fitting the periodic Fourier formula of " + surface_name.toStdString()),
      mesh_(mesh),
      cell_matrix_(cell_matrix),
      settings_(std::move(settings)),
      fractional_offset_(fractional_offset[0], fractional_offset[1], fractional_offset[2]),
      fractional_lower_(fractional_lower),
      fractional_upper_(fractional_upper),
      source_name_(source_name.toStdString()),
      surface_name_(surface_name.toStdString()) {
  // A queued signal between threads needs its argument type registered with Qt; the static makes
  // this happen once, however many workers are built.
  static const int registered = qRegisterMetaType<FormulaModelPtr>();
  (void)registered;
}

void FourierFormulaWorker::execute() {
  set_step("fitting at the " + settings_.quality + " quality");
  // Receivers share one const model. If the fit throws, control leaves before the emit, so
  // `fitted` carries complete fits only.
  auto model = std::make_shared<const FourierFormulaModel>(
      fit_periodic_fourier(mesh_, cell_matrix_, settings_, fractional_offset_, fractional_lower_, fractional_upper_,
                           source_name_, surface_name_, progress_sink(), cancellation_query()));
  emit fitted(model);
}

}  // namespace vgr_app
