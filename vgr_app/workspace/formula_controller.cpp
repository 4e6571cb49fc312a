/*
 * Runs the fit and the export of the Fourier formula for the live document. A fit request hands
 * the smoothed mesh, cell and translation to a worker in the formula job slot; its signals come
 * back to the progress, finished and failed handlers, and the completion handler runs last. The
 * fitted model is kept in the workspace model, where the export reads it and discard_formula
 * removes it. The export runs synchronously in the calling thread and may ask the user twice,
 * about a poor fit and about the path.
 */
#include "vgr_app/workspace/formula_controller.hpp"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <algorithm>
#include <memory>

#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/formula/formula_panel.hpp"
#include "vgr_app/formula/fourier_formula_worker.hpp"
#include "vgr_app/formula/wolfram_language.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/workspace/export_names.hpp"
#include "vgr_app/workspace/message_boxes.hpp"
#include "vgr_app/workspace/session_controller.hpp"
#include "vgr_app/workspace/workspace_frame.hpp"
#include "vgr_app/workspace/workspace_model.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {

FormulaDialogs standard_formula_dialogs() {
  return {[](QWidget* owner, const QString& title, const QString& suggested, const QString& filter) {
            return QFileDialog::getSaveFileName(owner, title, suggested, filter);
          },
          [](QWidget* owner, const QString& title, const QString& text) {
            // No is the default button, so pressing Enter does not export a poor fit.
            return QMessageBox::warning(owner, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
          }};
}

QString poor_fit_question(const FourierFormulaModel& model) {
  // A fit already made with "detailed" has no finer setting to suggest, so the text states the
  // limit instead.
  const QString guidance = model.quality == "detailed"
                               ? "Even Detailed fitting is outside the reliability limits for this surface."
                               : "Select Detailed and fit the formula again.";
  return "The current Fourier formula does not approximate this surface reliably. " + guidance +
         "\n\nExport the current poor fit anyway?";
}

FormulaController::FormulaController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                                     SessionController& sessions, QObject* parent)
    : QObject(parent), model_(model), ui_(widgets), frame_(frame), sessions_(sessions) {
  connect(ui_.formula_panel, &FormulaPanel::fit_requested, this, &FormulaController::_fit_formula);
  connect(ui_.formula_panel, &FormulaPanel::export_requested, this, &FormulaController::_export_formula);
  // The stored model was fitted with the old settings, so it is dropped at once and cannot be
  // exported under the new ones.
  connect(ui_.formula_panel, &FormulaPanel::fit_settings_changed, this,
          [this] { _invalidate_formula("Formula detail changed — fit again"); });
}

void FormulaController::_fit_formula(const FourierFormulaSettings& settings) {
  const LiveDocumentState& live = model_.live;
  // The mesh, the cell matrix and the surface are dereferenced below, so all three must be
  // present; a request during another job is dropped silently.
  if (model_.jobs.is_busy() || !live.smoothed_display_mesh || !live.current_cell_matrix || !live.surface) return;
  const auto [lower, upper] = live.translation_state.fractional_bounds();
  const QString source_name =
      model_.source_path ? QFileInfo(*model_.source_path).fileName() : QStringLiteral("surface.lqx");
  const QString surface_name =
      live.surface->name.empty() ? QStringLiteral("surface") : QString::fromStdString(live.surface->name);
  // No parent is passed, because QObject::moveToThread refuses an object that has one. The job
  // slot deletes the worker after its `completed` signal.
  auto* worker = new FourierFormulaWorker(*live.smoothed_display_mesh, *live.current_cell_matrix, settings,
                                          live.translation_state.effective_offset(), lower, upper, source_name,
                                          surface_name);
  model_.jobs.formula.start<FourierFormulaWorker>(
      frame_.frame_widget(), worker,
      [this](FourierFormulaWorker* job) {
        // `this` is the receiver, so the calls are queued to the controller's thread and the
        // handlers may touch widgets.
        connect(job, &FourierFormulaWorker::progress, this, &FormulaController::_formula_progress);
        connect(job, &FourierFormulaWorker::fitted, this, &FormulaController::_formula_finished);
        connect(job, &FourierFormulaWorker::failed, this, &FormulaController::_formula_failed);
      },
      [this] { _formula_completed(); },
      [this] {
        // This block runs before the thread starts, so the controls are locked before the fit
        // begins. _formula_completed gives back the formula panel itself and leaves the other
        // controls to the receiver of job_ended; a control disabled here must be restored on that
        // path.
        ui_.open_action->setEnabled(false);
        sessions_._set_document_tabs_busy(true);
        ui_.cell_panel->set_controls_enabled(false);
        ui_.translation_panel->set_controls_enabled(false);
        ui_.thickness_panel->set_controls_enabled(false);
        ui_.formula_panel->set_busy();
        ui_.progress_bar->setValue(0);
        ui_.progress_bar->show();
        ui_.status_label->setText("Fitting periodic Fourier formula…");
      });
}

void FormulaController::_formula_progress(int value) {
  // Bar and text share the clamped value, so a report of 104 shows as 100 in both.
  const int shown = std::clamp(value, 0, 100);
  ui_.progress_bar->setValue(shown);
  ui_.status_label->setText("Fitting periodic Fourier formula… " + QString::number(shown) + "%");
}

void FormulaController::_formula_finished(const FormulaModelPtr& model) {
  // The model is stored before the panel shows it, so an export started from the panel finds the
  // same result.
  model_.formula_model = model;
  ui_.formula_panel->set_result(model);
  ui_.progress_bar->setValue(100);
  ui_.status_label->setText("Periodic Fourier formula fitted in " +
                            QString::fromStdString(vgr_v2::format_fixed(model->elapsed_seconds, 3)) +
                            " s: RMS error " + QString::fromStdString(vgr_v2::format_general(model->rms_error_mm, 6)) +
                            " mm");
}

void FormulaController::_formula_failed(const QString& message, const QString& details) {
  // Panel and status text are updated first, so they already show the failure while the message
  // box is open.
  ui_.formula_panel->fitting_failed();
  ui_.status_label->setText("Formula fitting failed");
  show_message(QMessageBox::Critical, frame_.frame_widget(), "Formula fitting error",
               message.isEmpty() ? "Could not fit the periodic Fourier formula." : message, details);
}

void FormulaController::_formula_completed() {
  // Runs after success and failure alike. The panel is enabled only with a smoothed mesh, which
  // both the fit and the export require.
  ui_.formula_panel->set_controls_enabled(model_.live.smoothed_display_mesh != nullptr);
  emit job_ended();
}

void FormulaController::_export_formula() {
  // A local copy of the pointer: the model checked here is the one written below, even if the
  // workspace's pointer is reset while a dialog is open.
  const FormulaModelPtr model = model_.formula_model;
  const LiveDocumentState& live = model_.live;
  if (!model || !live.smoothed_display_mesh) return;
  QWidget* owner = frame_.frame_widget();
  // The question is asked for a "poor" fit only; any answer but Yes ends the export before a path
  // is requested.
  if (model->quality_level() == "poor" &&
      dialogs.ask_poor_fit(owner, "Poor formula fit", poor_fit_question(*model)) != QMessageBox::Yes) {
    return;
  }
  QSettings& settings = frame_.frame_settings();
  const QString directory =
      export_start_directory(settings.value("formula_export_directory").toString(), model_.source_path);
  const QString name = export_source_stem(model_.source_path) + "_fourier.wl";
  // Without a stored folder, "/data/part.lqx" suggests "/data/part_fourier.wl". With neither
  // folder nor file the bare name is passed, since a leading "/" would point to the root.
  const QString suggested = directory.isEmpty() ? name : directory + "/" + name;
  QString path = dialogs.save_file(owner, "Export Wolfram Language formula", suggested, "Wolfram Language (*.wl)");
  if (path.isEmpty()) return;
  path = with_export_extension(path, {".wl"}, ".wl");

  std::uintmax_t size = 0;
  try {
    std::unique_ptr<vgr_v2::TriangleMesh> reference;
    // `reference` stays null when the mesh is not wanted or no cell is known, and the null pointer
    // is what the export call then receives. The shift is applied to a copy, so the displayed mesh
    // keeps its vertices.
    if (ui_.formula_panel->settings().include_reference_mesh && live.current_cell_matrix) {
      // The smoothed cell moved by the translation's phase offset.
      reference = std::make_unique<vgr_v2::TriangleMesh>(*live.smoothed_display_mesh);
      const auto offset = live.translation_state.effective_offset();
      // Row vector times matrix adds the matrix rows weighted by the offset: (0.5, 0, 0) with a
      // diagonal matrix of 10, 10, 10 gives the shift (5, 0, 0) for every vertex.
      const vgr_v2::Point shift = vgr_v2::Point(offset[0], offset[1], offset[2]) * *live.current_cell_matrix;
      reference->vertices.rowwise() += shift;
    }
    size = export_wolfram_language(*model, path.toStdString(), reference.get());
  } catch (const std::exception& error) {
    show_message(QMessageBox::Critical, owner, "Formula export failed",
                 "Could not save the Wolfram Language file.\n\n" + QString::fromStdString(error.what()));
    return;
  }
  // The folder is remembered only after a successful write; cancelling or an exception has
  // returned earlier.
  settings.setValue("formula_export_directory", QFileInfo(path).absolutePath());
  ui_.status_label->setText("Wolfram Language formula exported (" +
                            QString::fromStdString(vgr_v2::format_bytes(static_cast<double>(size))) + "): " + path);
}

// The work is in a free function, so code that holds the model and widgets can discard the formula
// without this controller.
void FormulaController::_invalidate_formula(const QString& message) { discard_formula(model_, ui_, message); }

void discard_formula(WorkspaceModel& model, WorkspaceWidgets& widgets, const QString& message) {
  model.formula_model.reset();
  widgets.formula_panel->clear_result(message);
}

}  // namespace vgr_app
