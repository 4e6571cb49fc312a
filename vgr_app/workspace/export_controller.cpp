/*
 * Turns the export and screenshot commands into files. An export command returns if a job is
 * running, picks what to write, asks for a path through _ask_export_path() and hands a worker to
 * the export job slot. Each start passes the slot three callbacks: one connects the worker's
 * progress, result and failure signals to the handlers here, one calls _export_completed(), and
 * one enters the busy state. The controls disabled there are given back by the receiver of
 * job_ended(). The screenshot uses the same path dialog but is written without a worker.
 */
#include "vgr_app/workspace/export_controller.hpp"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/documents/solid_export_worker.hpp"
#include "vgr_app/documents/stl_export_worker.hpp"
#include "vgr_app/documents/three_mf_export_worker.hpp"
#include "vgr_app/formula/formula_panel.hpp"
#include "vgr_app/solids/solid_methods.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/current_model.hpp"
#include "vgr_app/workspace/export_names.hpp"
#include "vgr_app/workspace/message_boxes.hpp"
#include "vgr_app/workspace/session_controller.hpp"
#include "vgr_app/workspace/workspace_frame.hpp"
#include "vgr_app/workspace/workspace_model.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"
#include "vgr_v2/atomic_file.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {
namespace {

QString count_text(std::int64_t value) { return QString::fromStdString(vgr_v2::format_count(value)); }
QString bytes_text(qint64 value) { return QString::fromStdString(vgr_v2::format_bytes(static_cast<double>(value))); }

}  // namespace

ExportDialogs standard_export_dialogs() {
  return {[](QWidget* owner, const QString& title, const QString& suggested, const QString& filter) {
            SaveChoice choice;
            // Cancelling gives an empty path, which _ask_export_path() passes on as the sign to
            // stop; the filter arrives through the pointer.
            choice.path = QFileDialog::getSaveFileName(owner, title, suggested, filter, &choice.selected_filter);
            return choice;
          },
          [](QWidget* owner, const QString& title, const QString& text) {
            return QMessageBox::question(owner, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
          }};
}

ExportController::ExportController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                                   SessionController& sessions, QObject* parent)
    : QObject(parent), model_(model), ui_(widgets), frame_(frame), sessions_(sessions) {
  connect(ui_.export_stl_action, &QAction::triggered, this, &ExportController::export_current_model);
  connect(ui_.screenshot_action, &QAction::triggered, this, &ExportController::_save_vtk_screenshot);
}

SaveChoice ExportController::_ask_export_path(const ExportChoice& choice, QString directory) {
  // Joining an empty directory would turn "a.stl" into "/a.stl" and start the dialog at the root,
  // so the bare name is suggested then.
  const QString suggested = directory.isEmpty() ? choice.file_name : directory + "/" + choice.file_name;
  SaveChoice answer = dialogs.save_file(frame_.frame_widget(), choice.title, suggested, export_dialog_filter(choice));
  if (answer.path.isEmpty()) return {};
  // The selected filter, not the typed name, decides whether 3MF is written; the extension is then
  // fitted to that.
  if (choice.offers_3mf && answer.selected_filter == THREE_MF_FILTER) {
    answer.path = with_export_extension(answer.path, {THREE_MF_EXTENSION}, THREE_MF_EXTENSION);
  } else {
    answer.path = with_export_extension(answer.path, choice.accepted, choice.added);
    // Replaces whatever the dialog reported, so that _is_3mf() does not take a choice without 3MF
    // for one that has it.
    answer.selected_filter = choice.filter;
  }
  return answer;
}

bool ExportController::_is_3mf(const SaveChoice& choice) const { return choice.selected_filter == THREE_MF_FILTER; }

void ExportController::export_current_model() {
  const LiveDocumentState& live = model_.live;
  // The mesh and the cell matrix are dereferenced further down without another test, so a missing
  // one must end the command here.
  if (model_.jobs.is_busy() || !live.surface || !live.smoothed_display_mesh || !live.current_cell_matrix) return;
  const CurrentModel current = current_model(model_);
  const QString stem = export_source_stem(model_.source_path);
  const QString directory =
      export_start_directory(frame_.frame_settings().value("last_export_directory").toString(), model_.source_path);

  switch (current.kind) {
    case CurrentModelKind::none:
      // With a smoothed surface, only NURBS mode without its midsurface has no model.
      ui_.status_label->setText("Generate a NURBS Surface before exporting NURBS geometry");
      return;
    case CurrentModelKind::nurbs_surface:
      _export_nurbs_surface();
      return;
    case CurrentModelKind::solid: {
      const std::optional<ExportChoice> choice = solid_export_choice(current.method_key, current.inversion, stem);
      // An unknown method key yields no choice, and without one there is no title, filter or
      // extension to open the dialog with.
      if (!choice) {
        show_message(QMessageBox::Critical, frame_.frame_widget(), "Export error",
                     "The generated solid type is unknown.");
        return;
      }
      const SaveChoice answer = _ask_export_path(*choice, directory);
      if (answer.path.isEmpty()) return;
      // The whole solid, even while one inversion part is shown.
      if (_is_3mf(answer)) {
        // Parts are handed over only for an inversion; any other solid goes to the worker with an
        // empty list.
        _start_3mf_solid_export(answer.path, current.mesh, current.inversion ? current.parts : std::vector<MeshPtr>{});
      } else {
        // No mesh or CAD model is passed, so _start_solid_export() takes both from the current
        // mode, where current_model() found them.
        _start_solid_export(answer.path, QString::fromStdString(current.method_key));
      }
      return;
    }
    case CurrentModelKind::tiled_surface:
      break;
  }

  const SaveChoice answer = _ask_export_path(current_model_export_choice(stem), directory);
  if (answer.path.isEmpty()) return;
  // Every triangle before clipping: the file may come out smaller.
  const std::uint64_t triangles = static_cast<std::uint64_t>(live.smoothed_display_mesh->faces.rows()) *
                                  static_cast<std::uint64_t>(live.translation_state.instance_count());
  // A binary STL takes 84 bytes plus 50 per triangle: 200,000 triangles in 27 cells make 5,400,000
  // triangles, or about 270 MB.
  const std::uint64_t estimate = binary_stl_size(triangles);
  // The STL size is the threshold for 3MF as well, but the 3MF question names only the triangle
  // count, since the byte estimate does not describe such a file.
  if (estimate >= LARGE_STL_EXPORT_BYTES) {
    const QMessageBox::StandardButton reply =
        _is_3mf(answer) ? dialogs.ask_question(frame_.frame_widget(), "Large 3MF export",
                                               "The current model 3MF will contain approximately " +
                                                   count_text(static_cast<std::int64_t>(triangles)) +
                                                   " triangles. Continue?")
                        : dialogs.ask_question(frame_.frame_widget(), "Large STL export",
                                               large_stl_question(triangles, estimate));
    if (reply != QMessageBox::Yes) return;
  }
  if (_is_3mf(answer)) {
    _start_3mf_surface_export(answer.path);
    return;
  }
  const auto [lower, upper] = live.translation_state.fractional_bounds();
  auto* worker =
      new StlExportWorker(answer.path, live.smoothed_display_mesh, live.translation_state.fractional_origins(),
                          *live.current_cell_matrix, {lower(0), lower(1), lower(2)}, {upper(0), upper(1), upper(2)});
  const QString status = "Exporting current model from " + count_text(live.translation_state.instance_count()) +
                         " output cells…";
  // The busy-state callback holds its own copies of the path and the status, so it does not depend
  // on the locals of this method.
  model_.jobs.export_job.start<StlExportWorker>(
      frame_.frame_widget(), worker,
      [this](StlExportWorker* job) {
        // With this controller as the receiver, Qt runs the handlers in the controller's thread
        // even if the worker emits from another one.
        connect(job, &StlExportWorker::progress, this, &ExportController::_export_progress);
        connect(job, &StlExportWorker::exported, this, &ExportController::_export_finished);
        connect(job, &StlExportWorker::failed, this, &ExportController::_export_failed);
      },
      [this] { _export_completed(); }, [this, path = answer.path, status] { _enter_busy_state(path, status); });
}

void ExportController::_export_nurbs_surface() {
  const WorkModeState& mode = model_.current_mode();
  // Repeats the checks of export_current_model(), because the method can also be called without
  // going through it.
  if (model_.jobs.is_busy() || !mode.nurbs_surface_mesh || !mode.nurbs_surface_cad_model) return;
  const QString directory =
      export_start_directory(frame_.frame_settings().value("last_export_directory").toString(), model_.source_path);
  const SaveChoice answer =
      _ask_export_path(nurbs_surface_export_choice(export_source_stem(model_.source_path)), directory);
  if (answer.path.isEmpty()) return;
  // The preview mesh is named explicitly, since a null mesh would be replaced by the solid's. The
  // null CAD model stays null, as only the NURBS solid key has it filled in.
  _start_solid_export(answer.path, NURBS_SURFACE_EXPORT, mode.nurbs_surface_mesh, nullptr,
                      mode.nurbs_surface_cad_model);
}

void ExportController::_export_solid_component(int index) {
  const CurrentModel current = current_model(model_);
  if (model_.jobs.is_busy() || current.kind != CurrentModelKind::solid) return;
  // An empty parts list rejects every index, and -1, which means all parts in CurrentModel, is no
  // single part to export.
  if (index < 0 || static_cast<std::size_t>(index) >= current.parts.size()) return;
  const bool nurbs = current.method_key == NURBS_SURFACE_SOLID;
  const QString directory =
      export_start_directory(frame_.frame_settings().value("last_export_directory").toString(), model_.source_path);
  // The user sees parts numbered from 1: index 0 is offered as part 1. The lookups below keep the
  // 0-based index.
  const SaveChoice answer = _ask_export_path(
      inversion_part_export_choice(nurbs, index + 1, export_source_stem(model_.source_path)), directory);
  if (answer.path.isEmpty()) return;
  const MeshPtr part = current.parts[static_cast<std::size_t>(index)];
  if (nurbs) {
    std::shared_ptr<const NurbsCadModel> part_model;
    // Calling an empty std::function would throw, and the solid may have no CAD model; either way
    // part_model stays null and the export ends below.
    if (nurbs_part_model && current.solid_cad_model) part_model = nurbs_part_model(*current.solid_cad_model, index);
    // Never the whole solid's model under a part's name.
    if (!part_model) {
      // No job has started yet, so the message is all that is needed: there is no busy state to
      // leave and job_ended() is not emitted.
      _export_failed("The generated NURBS CAD model is missing.", {});
      return;
    }
    _start_solid_export(answer.path, QString::fromUtf8(NURBS_SURFACE_SOLID.data(), NURBS_SURFACE_SOLID.size()), part,
                        part_model);
  } else if (_is_3mf(answer)) {
    // The part is both the solid and the only entry of the list. Its number is passed along, so
    // the part at index 2 is exported as number 3, not as 1.
    _start_3mf_solid_export(answer.path, part, {part}, index + 1);
  } else {
    _start_solid_export(answer.path, QString::fromUtf8(MESH_SOLIDIFICATION.data(), MESH_SOLIDIFICATION.size()), part);
  }
}

// Starts the worker for STL and STEP files after filling in what the caller left out. It does not
// test for a running job; the callers do that before they open the dialog.
void ExportController::_start_solid_export(const QString& output, const QString& method, MeshPtr mesh,
                                           std::shared_ptr<const NurbsCadModel> cad_model,
                                           std::shared_ptr<const NurbsSurfaceCadModel> surface_model) {
  const WorkModeState& mode = model_.current_mode();
  // The lower-case key serves the comparisons here; the worker gets the method text as it was
  // passed.
  const std::string key = method.toLower().toStdString();
  if (!mesh) mesh = mode.solid_mesh;
  // A caller that exports one part of a NURBS solid must pass that part's model: a null one is
  // replaced by the model of the whole solid.
  if (!cad_model && key == NURBS_SURFACE_SOLID) cad_model = mode.solid_cad_model;
  // A string_view need not end in a zero byte, so its length is passed too.
  const auto text = [](std::string_view view) { return QString::fromUtf8(view.data(), view.size()); };
  QString status = "Exporting NURBS Surface as STEP…";
  if (key != NURBS_SURFACE_EXPORT) {
    // The midsurface is not looked up because its text is already set. A key that is not found
    // only changes the status to the raw method text; the job still starts.
    const SolidMethod* solid_method = find_solid_method(key);
    status = solid_method ? "Exporting " + text(solid_method->label) + " as " + text(solid_method->export_label) + "…"
                          : "Exporting " + method + "…";
  }
  auto* worker = new SolidExportWorker(output, std::move(mesh), method, std::move(cad_model), std::move(surface_model));
  model_.jobs.export_job.start<SolidExportWorker>(
      frame_.frame_widget(), worker,
      [this](SolidExportWorker* job) {
        connect(job, &SolidExportWorker::progress, this, &ExportController::_export_progress);
        connect(job, &SolidExportWorker::exported, this, &ExportController::_solid_export_finished);
        connect(job, &SolidExportWorker::failed, this, &ExportController::_export_failed);
      },
      [this] { _export_completed(); }, [this, output, status] { _enter_busy_state(output, status); });
}

void ExportController::_start_3mf_solid_export(const QString& output, MeshPtr solid, std::vector<MeshPtr> parts,
                                               int first_part_number) {
  // The function given to the worker keeps its own pointers to the solid and the parts, so it does
  // not read the current mode when it runs. It leaves the progress callback unused.
  auto* worker = new ThreeMfExportWorker(
      output, [solid = std::move(solid), parts = std::move(parts), first_part_number](const vgr_v2::ProgressCallback&) {
        // Stands in for a null solid, which must not be dereferenced; being static, it outlives
        // the call that gets a reference to it.
        static const vgr_v2::TriangleMesh no_mesh;
        return solid_3mf_objects(solid ? *solid : no_mesh, parts, first_part_number);
      });
  model_.jobs.export_job.start<ThreeMfExportWorker>(
      frame_.frame_widget(), worker,
      [this](ThreeMfExportWorker* job) {
        connect(job, &ThreeMfExportWorker::progress, this, &ExportController::_export_progress);
        connect(job, &ThreeMfExportWorker::exported, this, &ExportController::_solid_export_finished);
        connect(job, &ThreeMfExportWorker::failed, this, &ExportController::_export_failed);
      },
      [this] { _export_completed(); },
      [this, output] { _enter_busy_state(output, "Exporting Mesh Solidification as 3MF…"); });
}

// Expects the smoothed mesh and the cell matrix to be present, as export_current_model() has
// checked; the matrix is dereferenced here.
void ExportController::_start_3mf_surface_export(const QString& output) {
  const LiveDocumentState& live = model_.live;
  const auto [lower, upper] = live.translation_state.fractional_bounds();
  // The mesh pointer, origins, cell and bounds are captured by value, so the function does not
  // touch the live document when the worker runs it.
  auto* worker = new ThreeMfExportWorker(
      output, [mesh = live.smoothed_display_mesh, origins = live.translation_state.fractional_origins(),
               cell = *live.current_cell_matrix, lower = FractionalBound{lower(0), lower(1), lower(2)},
               upper = FractionalBound{upper(0), upper(1), upper(2)}](const vgr_v2::ProgressCallback& progress) {
        // The tiling reports a fraction, the worker's callback takes a whole percentage: 0.375
        // becomes 37.5 and is rounded to 38.
        return tiled_surface_3mf_objects(*mesh, origins, cell, lower, upper, [&](double fraction) {
          if (progress) progress(static_cast<int>(std::lround(100.0 * fraction)));
        });
      });
  const QString status = "Exporting current model from " + count_text(live.translation_state.instance_count()) +
                         " output cells…";
  model_.jobs.export_job.start<ThreeMfExportWorker>(
      frame_.frame_widget(), worker,
      [this](ThreeMfExportWorker* job) {
        connect(job, &ThreeMfExportWorker::progress, this, &ExportController::_export_progress);
        // The description in this signal is dropped, so a tiled surface ends with the same status
        // text whether it was written as STL or 3MF.
        connect(job, &ThreeMfExportWorker::exported, this,
                [this](const QString& path, double seconds, qint64 triangles, qint64 bytes, const QString&) {
                  _export_finished(path, seconds, triangles, bytes);
                });
        connect(job, &ThreeMfExportWorker::failed, this, &ExportController::_export_failed);
      },
      [this] { _export_completed(); }, [this, output, status] { _enter_busy_state(output, status); });
}

void ExportController::_enter_busy_state(const QString& output, const QString& status) {
  // Stored when the job starts, whether or not it succeeds.
  frame_.frame_settings().setValue("last_export_directory", QFileInfo(output).absolutePath());
  // Nothing in this class enables these controls again; that is left to whoever receives
  // job_ended().
  ui_.open_action->setEnabled(false);
  sessions_._set_document_tabs_busy(true);
  ui_.export_stl_action->setEnabled(false);
  ui_.translation_panel->set_controls_enabled(false);
  ui_.cell_panel->set_controls_enabled(false);
  ui_.thickness_panel->set_controls_enabled(false);
  ui_.formula_panel->set_controls_enabled(false);
  // The previous export left the bar at 100, so it is set back before it is shown.
  ui_.progress_bar->setValue(0);
  ui_.progress_bar->show();
  ui_.status_label->setText(status);
}

void ExportController::_export_progress(int value) {
  // A tiling of many cells repeats each percentage many times: only a new
  // one repaints.
  const QString text = "Exporting current model… " + QString::number(value) + "%";
  // The label itself remembers the last percentage. Any other text, such as the one set by
  // _enter_busy_state(), differs and lets the next value through, even 0.
  if (text == ui_.status_label->text()) return;
  ui_.progress_bar->setValue(std::clamp(value, 0, 100));
  ui_.status_label->setText(text);
}

void ExportController::_export_finished(const QString& path, double seconds, qint64 triangle_count,
                                        qint64 byte_count) {
  // Only fills the bar; hiding it is left to _export_completed().
  ui_.progress_bar->setValue(100);
  ui_.status_label->setText("Exported " + count_text(triangle_count) + " triangles in " +
                            QString::fromStdString(vgr_v2::format_fixed(seconds, 3)) + " s (" + bytes_text(byte_count) +
                            ") — " + path);
}

// Receives the results of SolidExportWorker and of the 3MF export of solids; the description comes
// from the worker.
void ExportController::_solid_export_finished(const QString& path, double seconds, qint64 element_count,
                                              qint64 byte_count, const QString& description) {
  ui_.progress_bar->setValue(100);
  ui_.status_label->setText("Exported " + count_text(element_count) + " elements in " +
                            QString::fromStdString(vgr_v2::format_fixed(seconds, 3)) + " s (" + bytes_text(byte_count) +
                            "); " + description + " — " + path);
}

// Reached from the workers' failed signals and directly when a NURBS part has no CAD model. An
// empty message is replaced by a general one.
void ExportController::_export_failed(const QString& message, const QString& details) {
  ui_.status_label->setText("Model export failed");
  show_message(QMessageBox::Critical, frame_.frame_widget(), "Model export error",
               message.isEmpty() ? "Could not export the current model." : message, details);
}

// Leaves the status label alone, so that the result or the failure stays readable after the bar is
// gone.
void ExportController::_export_completed() {
  ui_.progress_bar->hide();
  emit job_ended();
}

void ExportController::_save_vtk_screenshot() {
  // Unlike the exports, the screenshot needs no smoothed mesh and does not ask whether a job is
  // running.
  if (!model_.live.surface) return;
  QSettings& settings = frame_.frame_settings();
  QString directory = settings.value("screenshot_directory").toString();
  // The remembered folder may have been removed since. The pictures folder comes next, then the
  // home folder, because writableLocation() returns an empty string when it finds no location.
  if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
    directory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (directory.isEmpty()) directory = QDir::homePath();
  }
  const SaveChoice answer = _ask_export_path(screenshot_export_choice(model_.source_path), directory);
  if (answer.path.isEmpty()) return;
  // The error is kept as text and shown after the try block, when the temporary file object has
  // already been destroyed.
  QString failure;
  try {
    // The view writes the PNG into a temporary sibling that replaces the
    // target only once it holds an image.
    vgr_v2::TemporarySibling temporary(answer.path.toStdString(), ".png.part");
    ui_.view->save_screenshot(QString::fromStdString(temporary.path().string()));
    std::error_code error;
    // The file itself tells whether the view wrote an image. With an error code file_size() does
    // not throw, so a missing file and an empty one end in the same message.
    const std::uintmax_t size = std::filesystem::file_size(temporary.path(), error);
    if (error || size == 0) throw std::runtime_error("VTK did not create the PNG file.");
    temporary.commit();
  } catch (const std::exception& error) {
    failure = QString::fromStdString(error.what());
  } catch (...) {
    failure = "VTK did not create the PNG file.";
  }
  if (!failure.isEmpty()) {
    show_message(QMessageBox::Critical, frame_.frame_widget(), "Screenshot failed",
                 "Could not save the screenshot.\n\n" + failure);
    return;
  }
  // Stored only after success, whereas the export folder is stored as soon as its job starts.
  settings.setValue("screenshot_directory", QFileInfo(answer.path).absolutePath());
  ui_.status_label->setText("Screenshot saved: " + answer.path);
}

}  // namespace vgr_app
