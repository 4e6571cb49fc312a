// The main window's path from a file name to a smoothed surface on screen,
// and the edits of a loaded surface that need no new reading: another
// structure, new unit-cell parameters, a new translation, the display unit.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/cell/parameters.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/chrome/file_selection_window.hpp"
#include "vgr_app/documents/reporting.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/display_file_name.hpp"
#include "vgr_app/workspace/document_tabs.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/file_paths.hpp"
#include "vgr_v2/curvature_fields.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/unit_cell.hpp"

namespace vgr_app {

namespace {

// Index of the Formula page among the details tabs.
constexpr int FORMULA_TAB_INDEX = 4;


// Element-wise |x - y| <= 1e-8 + 1e-5 |y|, y taken from `reference`.
bool _approximately_equal(const vgr_v2::CellMatrix& value, const vgr_v2::CellMatrix& reference) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The tolerance follows the size of the reference entry: against 10 it is about 0.0001, so
      // 10.00005 counts as equal and 10.001 does not. Against 0 only the fixed 1e-8 is left.
      if (std::abs(value(i, j) - reference(i, j)) > 1e-8 + 1e-5 * std::abs(reference(i, j))) return false;
    }
  }
  return true;
}

// Each row of a cell matrix is one edge vector, so its norm is that edge's length: a row (3, 4, 0)
// gives 5.
std::array<double, 3> _row_norms(const vgr_v2::CellMatrix& matrix) {
  return {matrix.row(0).norm(), matrix.row(1).norm(), matrix.row(2).norm()};
}

QString _text(const std::string& text) { return QString::fromStdString(text); }

// One row of zeros stands for a single copy at the origin; the view gets it to drop the periodic
// copies of whatever was shown before.
vgr_v2::Points _single_zero_origin() { return vgr_v2::Points::Zero(1, 3); }

FractionalBound _bound(const vgr_v2::Point& point) { return {point(0), point(1), point(2)}; }

double _record_number(const vgr_v2::Record& record, const char* key, double fallback) {
  // A record that is no object, a missing key and a value that is not a number all end in the
  // fallback, so callers need no checks of their own.
  if (!record.is_object() || !record.contains(key) || !record[key].is_number()) return fallback;
  return record[key].get<double>();
}

// The document entry whose surface `surface` points to, if any.
const SurfaceEntry* _entry_of(const SurfaceDocumentPtr& document, const vgr_v2::TPS* surface) {
  // The match is by address, not by name or content: a copy of an entry's surface is not found,
  // and the caller then has to manage without that entry's stored metrics and shaded meshes.
  if (!document) return nullptr;
  for (const SurfaceEntry& entry : document->entries()) {
    if (&entry.surface == surface) return &entry;
  }
  return nullptr;
}

// QProgressBar repaints synchronously on every new value, which in a window
// with a 3D view means rendering the whole window at once; with updates
// suspended the repaint joins the next regular paint instead.
void _set_progress_value(QProgressBar* bar, int value) {
  bar->setUpdatesEnabled(false);
  bar->setValue(std::clamp(value, 0, 100));
  bar->setUpdatesEnabled(true);
}

}  // namespace

std::string MainWindow::_display_unit() const { return cell_panel->display_unit().toStdString(); }

// exec() runs its own event loop until the box is closed, so reports of a running job can arrive
// and change the window's state meanwhile. Code after a call must look at that state again, as
// _pipeline_failed does.
void MainWindow::_show_message(QMessageBox::Icon icon, QWidget* owner, const QString& title, const QString& text,
                               const QString& details) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
  if (!details.isEmpty()) box.setDetailedText(details);
  box.exec();
}

// Opening ---------------------------------------------------------------------------

void MainWindow::open_file() {
  // A busy window ignores the command without a word here, whereas open_path explains the wait.
  if (_is_busy()) return;
  QString directory = settings.value("last_directory").toString();
  // The folder is chosen in three steps: the remembered one, the default when nothing is
  // remembered, and the home folder when the result no longer exists.
  if (directory.isEmpty()) directory = default_source_directory();
  if (!QFileInfo(directory).isDir()) directory = QDir::homePath();
  // The dialog belongs to the window the user is looking at, which is the file selection window
  // while that one is visible.
  QWidget* owner = file_selection_window->isVisible() ? static_cast<QWidget*>(file_selection_window) : this;
  const QString path =
      QFileDialog::getOpenFileName(owner, "Open LQX", directory, "LQX files (*.lqx);;All files (*)");
  // An empty path means the dialog was cancelled.
  if (!path.isEmpty()) open_path(path);
}

void MainWindow::open_path(const QString& path) {
  if (_is_busy()) {
    _show_message(QMessageBox::Information, this, "Vugra 3D", "Wait for the current smoothing operation to finish.");
    return;
  }
  if (!QFileInfo(path).isFile()) {
    QWidget* owner = file_selection_window->isVisible() ? static_cast<QWidget*>(file_selection_window) : this;
    _show_message(QMessageBox::Critical, owner, "Vugra 3D", "File not found:\n" + path);
    // With no surface loaded there is nothing to go back to in the workspace, so the user is
    // offered the file selection again.
    if (live.surface == nullptr) show_file_selector();
    return;
  }

  // A file that is already open only gets its tab back.
  const QString absolute = resolved_path(path);
  // Both sides are resolved and case-folded before comparing, so another spelling of the same path
  // finds the open tab instead of loading the file twice.
  const QString folded = absolute.toCaseFolded();
  for (auto& [id, session] : _sessions) {
    if (resolved_path(session.source_path).toCaseFolded() != folded) continue;
    _show_workspace();
    if (_active_session_id != id) {
      // The outgoing tab is captured while _active_session_id still names it; only then do the id,
      // the tab bar and the shown state move to the other session. If the tab is already active,
      // showing the workspace is enough.
      _capture_active_session();
      _active_session_id = id;
      _select_document_tab(id);
      _restore_document_session(session);
    }
    return;
  }

  // This has to come before _reset_live_document_state below, which wipes the live state that
  // belongs to the tab being left.
  _capture_active_session();
  const int id = _next_session_id++;
  const QString title = display_file_name(absolute);
  // The session is registered before any reading starts, so a file that turns out to be unreadable
  // already has a tab; the failure path closes it again.
  _sessions.emplace(id, DocumentSession(id, absolute, title));
  _active_session_id = id;
  // The guard marks the tab changes made here as coming from code, to tell them apart from a click
  // by the user.
  _tab_change_guard = true;
  document_tabs->add_session(id, title, absolute);
  document_tabs->set_current_session(id);
  _tab_change_guard = false;
  // An id left over from an earlier failure would make _pipeline_completed close that session at
  // the end of this job.
  _pipeline_failed_session_id.reset();
  setWindowTitle("Vugra 3D — " + title);
  _show_workspace();
  settings.setValue("last_directory", QFileInfo(absolute).absolutePath());
  // Requests still running were made for the surface being replaced, so their reports must no
  // longer count.
  _cancel_thickness_limit_request();

  _reset_live_document_state(absolute);
  _reset_document_widgets_for_loading();

  // Opening and switching tabs stay blocked while the job runs, because its reports write to the
  // live state of the active session. _pipeline_completed lifts the block.
  open_action->setEnabled(false);
  _set_document_tabs_busy(true);
  _set_actions_for_model(false);
  _set_progress_value(progress_bar, 0);
  progress_bar->show();
  status_label->setText("Reading " + title + "…");
  // The call returns while the file is still being read. The rest happens in the reports:
  // _surface_parsed, then _surface_smoothed, or _pipeline_failed, with _pipeline_completed at the
  // end of the job.
  _start_pipeline_job(std::make_unique<SurfacePipelineWorker>(absolute));
}

void MainWindow::_reset_live_document_state(const QString& path) {
  // An empty path means no file, and _surface_parsed then leaves the recent list alone.
  source_path = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
  // Assigning a fresh object resets every field of the live state at once, including fields added
  // later. The members below live outside that struct and must be reset one by one.
  live = LiveDocumentState{};
  work_mode = MESH_WORK_MODE;
  _mode_states = {{MESH_WORK_MODE, {}}, {NURBS_WORK_MODE, {}}};
  solid_mesh.reset();
  solid_components.clear();
  // -1 means that no component is selected; 0 would be a valid index.
  selected_solid_component = -1;
  solid_info = nullptr;
  solid_cad_model.reset();
  nurbs_surface_mesh.reset();
  nurbs_surface_cad_model.reset();
  nurbs_canonical_surface_cad_model.reset();
  nurbs_canonical_cell_matrix.reset();
  _showing_nurbs_surface = false;
  formula_model.reset();

  // Going back to the first tab emits the tab bar's change signal if another was current; the
  // guard marks that change as made by code.
  _work_mode_guard = true;
  work_mode_tabs->setCurrentIndex(0);
  _work_mode_guard = false;
  details_tabs->setTabVisible(FORMULA_TAB_INDEX, true);
}

void MainWindow::_reset_document_widgets_for_loading() {
  translation_panel->reset(false);
  translation_panel->set_surface_face_count(0);
  translation_panel->set_controls_enabled(false);
  cell_panel->set_controls_enabled(false);
  view->clear();
  // Without this the periodic copies of the previous document would also be applied to the next
  // surface.
  view->set_translation_origins(_single_zero_origin(), _single_zero_origin());
  // The checks are set to what can be shown first: the source surface and the cell. The smoothed
  // layer does not exist until _surface_smoothed.
  _set_action_checked(original_action, true);
  _set_action_checked(smoothed_action, false);
  _set_action_checked(solid_action, false);
  _set_action_checked(cell_action, true);
  _set_action_checked(edges_action, false);
  model_tree->clear();
  details_button->setEnabled(false);
}

void MainWindow::_start_pipeline_job(std::unique_ptr<SurfacePipelineWorker> worker) {
  // release() gives up the unique_ptr's ownership, so nothing in this method deletes the worker
  // any more. The first callback connects the worker's reports to the window, the second runs when
  // the job has ended.
  _pipeline_job.start<SurfacePipelineWorker>(
      this, worker.release(),
      [this](SurfacePipelineWorker* job) {
        connect(job, &SurfacePipelineWorker::parsed, this, &MainWindow::_surface_parsed);
        connect(job, &SurfacePipelineWorker::progress, this, &MainWindow::_smoothing_progress);
        connect(job, &SurfacePipelineWorker::smoothed, this, &MainWindow::_surface_smoothed);
        connect(job, &SurfacePipelineWorker::failed, this, &MainWindow::_pipeline_failed);
      },
      [this] { _pipeline_completed(); });
}

// Reports of the reading and smoothing jobs ----------------------------------------------

void MainWindow::_surface_parsed(const SurfaceDocumentPtr& parsed_document, const MeshPtr& source_mesh,
                                 double parsed_seconds, double centered_seconds, int structure_count) {
  // This runs both as a report of the reading job and as a direct call from _select_structure, so
  // it takes the structure from the document's active index, which must be set beforehand.
  live.document = parsed_document;
  const std::int64_t index = live.document->active_index();
  // Until `smoothed` arrives only what smoothing leaves alone is read here:
  // name, cell, cell parameters and the source mesh.
  live.surface = entry_surface(live.document, index);
  // The file enters the recent list only here, after it has been parsed, so an unreadable file is
  // not remembered.
  if (source_path) _remember_recent_file(*source_path);

  live.source_display_mesh = source_mesh;
  live.cell_display_mesh = std::make_shared<const vgr_v2::TriangleMesh>(live.surface->cell);
  // The current cell starts as the file's own. Later edits replace this matrix only; the surface
  // keeps the original in ocs, which _surface_smoothed compares against.
  live.current_cell_matrix = live.surface->ocs;
  // Fractional coordinates do not depend on the cell's size or angles. Every cell edit rebuilds
  // the meshes from them, so repeated edits do not pile up rounding errors: a vertex at 0.5 along
  // a 10 mm edge lies at 5 mm, and at 6 mm once the edge is 12 mm.
  live.source_fractional = fractional_vertices(*source_mesh, live.surface->ocs);
  live.source_faces = source_mesh->faces;
  live.cell_fractional = fractional_vertices(live.surface->cell, live.surface->ocs);
  live.cell_faces = live.surface->cell.faces;

  live.surface_count = structure_count;
  live.parse_seconds = parsed_seconds;
  live.centering_seconds = centered_seconds;

  cell_panel->set_model(live.surface->bound_sizes, live.surface->bound_degrees);
  // The cell stays locked until the smoothed surface is there, while the translation can already
  // be changed on the source surface.
  cell_panel->set_controls_enabled(false);
  const std::string unit = _display_unit();
  translation_panel->set_cell_lengths(lengths_for_display(live.surface->bound_sizes, unit), _text(unit_symbol(unit)));
  translation_panel->set_controls_enabled(true);

  // Built once, by the translation preview that follows.
  const SurfaceEntry& entry = live.document->entry(index);
  view->set_surface(ORIGINAL_LAYER, live.source_display_mesh, true, false,
                    source_mesh.get() == &entry.source_mesh ? entry.shaded_source_mesh : nullptr);
  view->set_cell(*live.cell_display_mesh, cell_action->isChecked());
  // Needs the surface and the cell matrix set above, otherwise it returns at once. It writes its
  // own status text, which the lines below replace.
  _apply_translation(live.translation_state);

  original_action->setChecked(true);
  smoothed_action->setChecked(false);
  _set_actions_for_model(true);
  view->fit();

  QString status = "LQX loaded in " + _text(vgr_v2::format_fixed(live.parse_seconds, 3)) + " s";
  if (structure_count > 1) status += "; " + QString::number(structure_count) + " structures loaded";
  status_label->setText(status + ". Smoothing…");
  _capture_active_session();
}

void MainWindow::_smoothing_progress(int value) {
  // When the job reports faster than the window paints, only the latest
  // value of a burst is shown, so the event loop stays free.
  const bool scheduled = _pending_smoothing_progress.has_value();
  _pending_smoothing_progress = value;
  if (scheduled) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // A result or a failure that came in meanwhile has emptied the value; without this check
        // the late update would overwrite the final status with an old percentage.
        if (!_pending_smoothing_progress) return;
        const int latest = *_pending_smoothing_progress;
        _pending_smoothing_progress.reset();
        _set_progress_value(progress_bar, latest);
        status_label->setText("Smoothing… " + QString::number(latest) + "%");
      },
      Qt::QueuedConnection);
}

void MainWindow::_surface_smoothed(const SurfacePtr& smoothed_surface, double elapsed_seconds) {
  _pending_smoothing_progress.reset();  // older than this result
  // A formula made for the earlier surface does not describe the smoothed one.
  formula_model.reset();
  live.surface = smoothed_surface;
  live.smoothing_seconds = elapsed_seconds;

  // Only a smoothed surface has this mesh, so the method must not be called for an entry that is
  // still unsmoothed.
  const vgr_v2::TriangleMesh& s_mesh = *live.surface->s_mesh;
  live.smoothed_fractional = fractional_vertices(s_mesh, live.surface->ocs);
  live.smoothed_faces = s_mesh.faces;
  live.smoothed_display_mesh = std::make_shared<const vgr_v2::TriangleMesh>(s_mesh);

  // The worker measured and shaded the smoothed mesh in the file's cell,
  // which is the current one until the cell is edited.
  const SurfaceEntry* entry = _entry_of(live.document, live.surface.get());
  // The comparison is exact on purpose: an unedited matrix is a plain copy of ocs, and stored
  // metrics hold for that cell only. In another cell they are measured again.
  const bool file_cell = live.current_cell_matrix == live.surface->ocs;
  live.baseline_curvature_metrics = entry && entry->smoothed_curvature_metrics && file_cell
                                        ? *entry->smoothed_curvature_metrics
                                        : vgr_v2::curvature_metrics(*live.smoothed_display_mesh, *live.current_cell_matrix);
  const vgr_v2::Record& info = live.surface->smoothing_info;
  // The final values recorded by the smoothing itself take precedence; the measured ones step in
  // when the record has none.
  live.current_absolute_mean_curvature =
      _record_number(info, "final_absolute_mean_curvature", live.baseline_curvature_metrics->first);
  live.current_rms_curvature = _record_number(info, "final_rms_curvature", live.baseline_curvature_metrics->second);

  cell_panel->set_controls_enabled(true);
  translation_panel->set_surface_face_count(live.smoothed_display_mesh->faces.rows());
  view->set_surface(SMOOTHED_LAYER, live.smoothed_display_mesh, true, true,
                    entry ? entry->shaded_smoothed_mesh : nullptr);
  // The display changes over from the source surface to the smoothed one, and the fit below then
  // frames what is visible.
  original_action->setChecked(false);
  smoothed_action->setEnabled(true);
  smoothed_action->setChecked(true);
  _set_actions_for_model(true);
  view->fit();
  _set_progress_value(progress_bar, 100);

  QString status;
  if (live.document && live.document->size() > 1) {
    // The index counts from 0 and the text from 1: index 1 of 5 structures reads "Structure 2/5".
    status = "Structure " + QString::number(live.document->active_index() + 1) + "/" +
             QString::number(live.document->size()) + " · ";
  }
  const std::string reason = info.is_object() && info.contains("stop_reason") && info["stop_reason"].is_string()
                                 ? info["stop_reason"].get<std::string>()
                                 : std::string();
  status += "Completed in " + _text(vgr_v2::format_fixed(elapsed_seconds, 3)) +
            " s · Stop: " + _text(stop_reason_text(reason));
  status_label->setText(status);
  _capture_active_session();
}

void MainWindow::_pipeline_failed(const QString& message, const QString& details) {
  _pending_smoothing_progress.reset();
  status_label->setText("LQX processing failed");
  _show_message(QMessageBox::Critical, this, "Vugra 3D error",
                message.isEmpty() ? QString("Could not process the LQX file.") : message, details);
  // If the surface was parsed and only the smoothing failed, the tab stays open with the source
  // surface. Only a session without any surface is closed.
  if (live.surface != nullptr || !_active_session_id) return;
  // If the job still exists at this point, _pipeline_completed finds the id later and closes the
  // tab.
  _pipeline_failed_session_id = _active_session_id;
  // The job usually ends while the box is open; its end already ran then,
  // so the unreadable file's tab is closed here.
  if (!_pipeline_job.exists()) {
    const int id = *_pipeline_failed_session_id;
    _pipeline_failed_session_id.reset();
    _close_document_session(id);
  }
}

void MainWindow::_pipeline_completed() {
  // _pipeline_failed asks whether the job still exists to learn if this method has already run, so
  // the job is cleared before anything else.
  _pipeline_job.clear();
  _pending_smoothing_progress.reset();
  open_action->setEnabled(true);
  progress_bar->hide();
  _set_actions_for_model(live.surface != nullptr);
  _set_document_tabs_busy(false);
  // A structure job disabled the geometry controls; give them back as far
  // as the loaded surface allows.
  translation_panel->set_controls_enabled(live.surface != nullptr && live.current_cell_matrix.has_value());
  // The conditions differ: after a failed smoothing the source surface can still be translated,
  // but the cell stays locked because there is no smoothed mesh.
  cell_panel->set_controls_enabled(live.smoothed_display_mesh != nullptr);
  if (_pipeline_failed_session_id) {
    // The id is copied and cleared before the close, so the same failure is not handled twice. A
    // session that is being closed needs no capture, hence the other branch.
    const int id = *_pipeline_failed_session_id;
    _pipeline_failed_session_id.reset();
    _close_document_session(id);
  } else {
    _capture_active_session();
  }
}

// Structures --------------------------------------------------------------------------------

void MainWindow::_select_structure(int index) {
  // Choosing the structure already shown does nothing, and a running job must end first because it
  // writes to the same live state.
  if (live.document == nullptr || _is_busy() || index == live.document->active_index()) return;
  _cancel_thickness_limit_request();
  formula_model.reset();

  // Must precede _surface_parsed, which reads the active index from the document to find the
  // surface.
  live.document->set_active(index);

  live.clear_structure();
  translation_panel->reset(false);
  translation_panel->set_surface_face_count(0);
  view->clear();
  view->set_translation_origins(_single_zero_origin(), _single_zero_origin());

  // The document, the timings and the count are read from the live state after clear_structure, so
  // that method has to leave them untouched.
  _surface_parsed(live.document, entry_source_mesh(live.document, index), live.parse_seconds, live.centering_seconds,
                  live.surface_count);

  const SurfaceEntry& entry = live.document->entry(index);
  // A structure smoothed earlier is shown straight from its entry, without a job and without
  // locking the controls. A missing duration is shown as 0.
  if (entry.is_smoothed()) {
    _surface_smoothed(entry_surface(live.document, index), entry.smoothing_seconds.value_or(0.0));
    return;
  }

  // The lock comes after _surface_parsed because that method has just enabled the actions and the
  // translation controls.
  open_action->setEnabled(false);
  _set_document_tabs_busy(true);
  _set_actions_for_model(false);
  translation_panel->set_controls_enabled(false);
  cell_panel->set_controls_enabled(false);
  _set_progress_value(progress_bar, 0);
  progress_bar->show();
  status_label->setText("Smoothing structure " + QString::number(index + 1) + ": " + _text(entry.surface.name) +
                        "…");
  _pipeline_job.start<SurfaceSelectionWorker>(
      this, new SurfaceSelectionWorker(live.document, index),
      [this](SurfaceSelectionWorker* job) {
        connect(job, &SurfaceSelectionWorker::progress, this, &MainWindow::_smoothing_progress);
        connect(job, &SurfaceSelectionWorker::smoothed, this, &MainWindow::_surface_smoothed);
        connect(job, &SurfaceSelectionWorker::failed, this, &MainWindow::_pipeline_failed);
      },
      [this] { _pipeline_completed(); });
}

// Geometry edits ------------------------------------------------------------------------------

void MainWindow::_apply_translation(const TranslationState& state) {
  if (live.surface == nullptr || !live.current_cell_matrix) return;
  // A formula is dropped only when the translation really differs. Loading and cell edits pass the
  // current state again, merely to redraw it.
  if (!(state == live.translation_state)) formula_model.reset();

  live.translation_state = state;
  const vgr_v2::CellMatrix& matrix = *live.current_cell_matrix;
  const auto [lower, upper] = state.fractional_bounds();
  // The state counts in cells, and the matrix turns that into positions. After a cell edit the
  // same state therefore gives other origins and has to be applied again.
  view->set_periodic_preview(state.cartesian_origins(matrix), state.lattice_cartesian_origins(matrix), matrix,
                             _bound(lower), _bound(upper));
  view->fit();

  const auto& counts = state.counts;
  status_label->setText("Translation preview updated: " + QString::number(counts[0]) + " × " +
                        QString::number(counts[1]) + " × " + QString::number(counts[2]) + " (" +
                        _text(vgr_v2::format_count(state.instance_count())) + " output cells, " +
                        _text(vgr_v2::format_count(state.periodic_source_count())) + " periodic source copies)");
  _capture_active_session();
}

void MainWindow::_apply_cell_geometry(const CellGeometryState& state) {
  // The fractional meshes are filled in by _surface_parsed; without them there is nothing to
  // rebuild.
  if (live.surface == nullptr || !live.source_fractional || !live.source_faces || !live.cell_fractional ||
      !live.cell_faces) {
    return;
  }

  vgr_v2::CellMatrix matrix;
  // The matrix is computed before anything is changed, so an impossible combination of lengths and
  // angles leaves the shown geometry as it was.
  try {
    matrix = vgr_v2::cell_matrix_from_parameters(state.lengths_mm, state.angles_deg);
  } catch (const std::exception& error) {
    _show_message(QMessageBox::Warning, this, "Invalid unit cell",
                  "The entered lengths and angles do not define a valid crystallographic cell.\n\n" +
                      QString::fromStdString(error.what()));
    return;
  }
  // The tolerance keeps a formula alive when the entered values give the same cell apart from
  // rounding.
  const bool changed = live.current_cell_matrix && !_approximately_equal(matrix, *live.current_cell_matrix);
  if (changed) formula_model.reset();

  live.current_cell_matrix = matrix;
  auto source =
      std::make_shared<vgr_v2::TriangleMesh>(mesh_from_fractional(*live.source_fractional, *live.source_faces, matrix));
  // Curvature depends on length, so it cannot be carried over to the new cell: a uniform doubling
  // of the edges halves it.
  source->point_data["absolute_mean_curvature"] =
      vgr_v2::surface_absolute_mean_curvature_field(*live.surface, *source, matrix, false);
  live.source_display_mesh = source;
  live.cell_display_mesh = std::make_shared<const vgr_v2::TriangleMesh>(
      mesh_from_fractional(*live.cell_fractional, *live.cell_faces, matrix));
  // No prepared shading is passed here, because the stored meshes were shaded for the file's cell.
  // The layer keeps its current visibility.
  view->set_surface(ORIGINAL_LAYER, live.source_display_mesh, original_action->isChecked(), false);
  view->set_cell(*live.cell_display_mesh, cell_action->isChecked());

  // Until the smoothing has delivered a mesh, only the source surface and the cell follow the
  // edit.
  if (live.smoothed_fractional && live.smoothed_faces) {
    auto smoothed = std::make_shared<vgr_v2::TriangleMesh>(
        mesh_from_fractional(*live.smoothed_fractional, *live.smoothed_faces, matrix));
    smoothed->point_data["absolute_mean_curvature"] =
        vgr_v2::surface_absolute_mean_curvature_field(*live.surface, *smoothed, matrix, true);
    live.smoothed_display_mesh = smoothed;
    view->set_surface(SMOOTHED_LAYER, live.smoothed_display_mesh, smoothed_action->isChecked(), false);

    // The shown values follow the measured change relative to the file's cell.
    const auto [measured_mean, measured_rms] = vgr_v2::curvature_metrics(*smoothed, matrix);
    const vgr_v2::Record& info = live.surface->smoothing_info;
    const auto rescale = [](double reference, double measured, double baseline) {
      // With a reference of 0.50, a baseline of 0.40 and a new measurement of 0.30 the result is
      // 0.50 * 0.30 / 0.40 = 0.375. A baseline near zero would blow up the quotient, so the
      // measurement is taken as it is.
      return baseline > std::numeric_limits<double>::epsilon() ? reference * measured / baseline : measured;
    };
    // A missing baseline becomes 0, which leads rescale to its plain measurement branch.
    const double baseline_mean = live.baseline_curvature_metrics ? live.baseline_curvature_metrics->first : 0.0;
    const double baseline_rms = live.baseline_curvature_metrics ? live.baseline_curvature_metrics->second : 0.0;
    live.current_absolute_mean_curvature =
        rescale(_record_number(info, "final_absolute_mean_curvature", measured_mean), measured_mean, baseline_mean);
    live.current_rms_curvature =
        rescale(_record_number(info, "final_rms_curvature", measured_rms), measured_rms, baseline_rms);
  }

  translation_panel->set_cell_lengths(lengths_for_display(state.lengths_mm, state.display_unit),
                                      _text(unit_symbol(state.display_unit)));
  // The state is unchanged, but the copies must move to the origins of the new cell. The status
  // text is written afterwards because this call sets its own.
  _apply_translation(live.translation_state);

  const auto lengths = lengths_for_display(state.lengths_mm, state.display_unit);
  status_label->setText("Unit-cell geometry updated: " + _text(vgr_v2::format_general(lengths[0], 6)) + " × " +
                        _text(vgr_v2::format_general(lengths[1], 6)) + " × " +
                        _text(vgr_v2::format_general(lengths[2], 6)) + " " + _text(unit_symbol(state.display_unit)));
  _capture_active_session();
}

// Only the labels and displayed numbers change with the unit; meshes, cell matrix and formula stay
// as they are.
void MainWindow::_display_units_changed(const QString& unit_key) {
  const std::string unit = unit_key.toStdString();
  view->set_curvature_units(millimetres_per_unit(unit), unit_symbol(unit));
  if (live.current_cell_matrix) {
    // The lengths are taken from the current matrix, not from the surface's file values, so an
    // edited cell is shown with its edited lengths.
    translation_panel->set_cell_lengths(lengths_for_display(_row_norms(*live.current_cell_matrix), unit),
                                        _text(unit_symbol(unit)));
  }
  _capture_active_session();
}

}  // namespace vgr_app
