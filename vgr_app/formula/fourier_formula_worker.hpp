#pragma once
// The background job that fits the periodic Fourier formula of the current
// surface. It works on copies of its inputs and touches no view object;
// `fitted` hands the model to the GUI thread. A stop requested through the
// thread's interruption flag ends the fit silently.
#include <QMetaType>
#include <QString>
#include <array>
#include <string>

#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/formula/fourier_formula.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

class FourierFormulaWorker : public ProcessingWorker {
  Q_OBJECT

 public:
  FourierFormulaWorker(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                       FourierFormulaSettings settings, const std::array<double, 3>& fractional_offset,
                       const vgr_v2::Point& fractional_lower, const vgr_v2::Point& fractional_upper,
                       const QString& source_name, const QString& surface_name);

 signals:
  void fitted(const vgr_app::FormulaModelPtr& model);

 protected:
  void execute() override;

 private:
  vgr_v2::TriangleMesh mesh_;
  vgr_v2::CellMatrix cell_matrix_;
  FourierFormulaSettings settings_;
  vgr_v2::Point fractional_offset_;
  vgr_v2::Point fractional_lower_;
  vgr_v2::Point fractional_upper_;
  std::string source_name_;
  std::string surface_name_;
};

}  // namespace vgr_app

Q_DECLARE_METATYPE(vgr_app::FormulaModelPtr)
