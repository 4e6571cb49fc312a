/*
 * Takes an LQX file from the chosen path to the picture in the view. A worker job reads and
 * smooths it, and its reports fill the model's live state, then the panels, the view and the tab's
 * session. Changes of structure, translation, cell or colouring work on the same live state; new
 * crops and cell meshes come from a second job slot. Each report is checked against the session id
 * noted when its job started, so a late one is dropped. The parsed surface has to be shown before
 * its smoothed one, and changes end with a capture into the session.
 */
#include "vgr_app/workspace/loading_controller.hpp"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/documents/reporting.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/display_file_name.hpp"
#include "vgr_app/workspace/file_paths.hpp"
#include "vgr_app/workspace/formula_controller.hpp"
#include "vgr_app/formula/formula_panel.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/workspace/information_page.hpp"
#include "vgr_app/workspace/message_boxes.hpp"
#include "vgr_app/workspace/periodic_preview.hpp"
#include "vgr_app/workspace/session_controller.hpp"
#include "vgr_app/workspace/work_mode_controller.hpp"
#include "vgr_app/workspace/workspace_frame.hpp"
#include "vgr_app/workspace/workspace_model.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"
#include "vgr_v2/curvature_fields.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/unit_cell.hpp"

namespace vgr_app {

namespace {

const char* const LOAD_ERROR_TITLE = "Vugra 3D error";

// The rows of the matrix are the cell vectors, so their norms are the edge lengths: rows (3, 0,
// 0), (0, 4, 0) and (0, 0, 5) give 3, 4 and 5.
std::array<double, 3> _row_norms(const vgr_v2::CellMatrix& matrix) {
  return {matrix.row(0).norm(), matrix.row(1).norm(), matrix.row(2).norm()};
}

QString _text(const std::string& text) { return QString::fromStdString(text); }

// The tests build on each other: a key is looked up only in an object, and a value is read as a
// double only once it is known to be a number. Failing one of them gives the fallback.
double _record_number(const vgr_v2::Record& record, const char* key, double fallback) {
  if (!record.is_object() || !record.contains(key) || !record[key].is_number()) return fallback;
  return record[key].get<double>();
}

// The document entry whose surface `surface` points to, if any.
const SurfaceEntry* _entry_of(const SurfaceDocumentPtr& document, const vgr_v2::TPS* surface) {
  if (!document) return nullptr;
  for (const SurfaceEntry& entry : document->entries()) {
    // Compared by address, not by content. A copy of an entry's surface therefore gives null, and
    // _show_smoothed then computes the values it would have taken ready-made from the entry.
    if (&entry.surface == surface) return &entry;
  }
  return nullptr;
}

// QProgressBar repaints synchronously on every new value, which in a window
// with a 3D view means rendering the whole window at once; with updates
// suspended the repaint joins the next regular paint instead.
void _set_progress_value(QProgressBar* bar, int value) {
  bar->setUpdatesEnabled(false);
  // Values outside the scale are pulled to its ends: 120 is shown as 100, and -5 as 0.
  bar->setValue(std::clamp(value, 0, 100));
  bar->setUpdatesEnabled(true);
}

}  // namespace

// The open action and both panels must exist before the controller is built, because they are
// connected here. With this object as receiver, Qt drops the connections when it is destroyed.
LoadingController::LoadingController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                                     SessionController& sessions, WorkModeController& work_modes, QObject* parent)
    : QObject(parent), model_(model), ui_(widgets), frame_(frame), sessions_(sessions), work_modes_(work_modes) {
  connect(ui_.open_action, &QAction::triggered, this, &LoadingController::open_file);
  connect(ui_.cell_panel, &CellParametersPanel::apply_requested, this, &LoadingController::_apply_cell_geometry);
  connect(ui_.cell_panel, &CellParametersPanel::units_changed, this, &LoadingController::_display_units_changed);
  connect(ui_.translation_panel, &TranslationPanel::apply_requested, this, &LoadingController::_apply_translation);
}

std::string LoadingController::_display_unit() const { return ui_.cell_panel->display_unit().toStdString(); }

// The first test is needed because two empty ids compare equal: with no job and no open tab the
// result would otherwise be true.
bool LoadingController::_pipeline_is_current() const {
  return model_.pipeline_session_id && model_.pipeline_session_id == model_.active_session_id;
}

// Opening ---------------------------------------------------------------------------

void LoadingController::open_file() {
  // Tested before the dialog so that nobody picks a file in vain. open_path tests again, since the
  // dialog runs its own event loop and the state may have changed by the time it returns.
  if (model_.jobs.is_busy()) return;
  QString directory = frame_.frame_settings().value("last_directory").toString();
  if (directory.isEmpty()) directory = default_source_directory();
  // The remembered folder may have been deleted or unmounted since it was stored; the home folder
  // then takes its place.
  if (!QFileInfo(directory).isDir()) directory = QDir::homePath();
  const QString path = QFileDialog::getOpenFileName(frame_.dialog_owner(), "Open LQX", directory,
                                                    "LQX files (*.lqx);;All files (*)");
  // A cancelled dialog returns an empty path, which leaves everything as it was.
  if (!path.isEmpty()) open_path(path);
}

void LoadingController::open_path(const QString& path) {
  if (model_.jobs.is_busy()) {
    show_message(QMessageBox::Information, frame_.frame_widget(), "Vugra 3D",
                 "Wait for the current smoothing operation to finish.");
    return;
  }
  if (!QFileInfo(path).isFile()) {
    show_message(QMessageBox::Critical, frame_.dialog_owner(), "Vugra 3D", "File not found:\n" + path);
    // With no surface on show there is no picture to return to, so the file selector is offered
    // again.
    if (model_.live.surface == nullptr) frame_.show_file_selector();
    return;
  }

  // A file that is already open only gets its tab back.
  if (const std::optional<int> open = model_.session_for_path(path)) {
    frame_.show_workspace();
    sessions_._switch_to_session(*open);
    return;
  }

  const QString absolute = resolved_path(path);
  // Has to come before reset_live: until then the live state belongs to the tab being left, and
  // its latest changes would be lost.
  sessions_._capture_active_session();
  const QString title = display_file_name(absolute);
  const int id = model_.add_session(absolute, title);
  sessions_._add_document_tab(id);
  // A mark left by an earlier failure must not outlive this point, or _pipeline_completed would
  // close that tab when the new job ends.
  model_.pipeline_failed_session_id.reset();
  frame_.frame_widget()->setWindowTitle("Vugra 3D — " + title);
  frame_.show_workspace();
  frame_.frame_settings().setValue("last_directory", QFileInfo(absolute).absolutePath());
  model_.cancel_thickness_limit_request();

  model_.reset_live(absolute);
  work_modes_.show_mode(model_.work_mode);
  _reset_document_widgets_for_loading();

  // Set before the job starts, because _start_pipeline_job dereferences it and reports count only
  // while it equals the active session.
  model_.pipeline_session_id = id;
  _set_loading_busy("Reading " + title + "…");
  auto worker = std::make_unique<SurfacePipelineWorker>(absolute, _curvature_coloring());
  // The switch, like the colouring mode above, is read here on the GUI thread and handed over as a
  // value, since widgets must not be touched from a worker thread.
  worker->set_minimal_surface(_minimal_surface());
  _start_pipeline_job(std::move(worker), true);
}

// Brings panels, view and toggles to the state of a tab with nothing read, so that nothing of the
// former tab can be seen or edited while the job runs. The original and cell toggles stay on
// because _show_parsed fills those two layers first; it also passes the cell toggle's state on to
// the view.
void LoadingController::_reset_document_widgets_for_loading() {
  ui_.translation_panel->reset(false);
  ui_.translation_panel->set_surface_face_count(0);
  ui_.translation_panel->set_controls_enabled(false);
  ui_.cell_panel->set_controls_enabled(false);
  ui_.formula_panel->clear_result();
  ui_.formula_panel->set_controls_enabled(false);
  ui_.thickness_panel->clear_result();
  ui_.thickness_panel->set_controls_enabled(false);
  ui_.view->clear();
  show_single_origin(*ui_.view);
  set_action_checked(ui_.original_action, true);
  set_action_checked(ui_.smoothed_action, false);
  set_action_checked(ui_.solid_action, false);
  set_action_checked(ui_.cell_action, true);
  set_action_checked(ui_.edges_action, false);
  ui_.model_tree->clear();
  ui_.info_page->clear();
  ui_.details_button->setEnabled(false);
}

// The counterpart is _enable_document_controls, which releases these controls and hides the bar
// when the job ends.
void LoadingController::_set_loading_busy(const QString& status) {
  ui_.open_action->setEnabled(false);
  frame_.set_actions_for_model(false);
  _set_progress_value(ui_.progress_bar, 0);
  ui_.progress_bar->show();
  ui_.status_label->setText(status);
}

// Requires pipeline_session_id to be set, which both callers do shortly before. Progress, failure
// and the smoothed result are wired for both workers; only the reading worker reports a parsed
// document, because a structure selection starts from one that is already in memory.
void LoadingController::_start_pipeline_job(std::unique_ptr<SmoothingWorker> worker, bool reading) {
  // Every report names the tab it was started for; a tab closed meanwhile
  // makes them stale.
  const int session = *model_.pipeline_session_id;
  // Evaluated when a report is delivered, not when it is connected. If the job was started for
  // session 3 and _parsed_failed has since cleared the id, the comparison of an empty id with 3
  // fails and the report is dropped.
  const auto current = [this, session] { return model_.pipeline_session_id == session && _pipeline_is_current(); };
  const auto connect_smoothing = [this, current](SmoothingWorker* job) {
    connect(job, &ProcessingWorker::progress, this, [this, current](int value) {
      if (current()) _smoothing_progress(value);
    });
    connect(job, &ProcessingWorker::failed, this, [this, current](const QString& message, const QString& trace) {
      if (current()) _pipeline_failed(message, trace);
    });
  };
  // Carries no current() test, unlike the reports: controls and tabs have to be released even when
  // the job's tab was closed meanwhile.
  const auto on_completed = [this] { _pipeline_completed(); };
  const auto before_start = [this] { sessions_._set_document_tabs_busy(true); };
  if (reading) {
    // The cast is unchecked, so the flag has to match the real type: open_path passes true with a
    // SurfacePipelineWorker, _show_structure false with a SurfaceSelectionWorker. After release
    // the unique_ptr no longer deletes the worker; the raw pointer goes to the job slot.
    auto* job = static_cast<SurfacePipelineWorker*>(worker.release());
    model_.jobs.pipeline.start<SurfacePipelineWorker>(
        frame_.frame_widget(), job,
        [this, current, connect_smoothing](SurfacePipelineWorker* started) {
          connect_smoothing(started);
          connect(started, &SurfacePipelineWorker::parsed, this,
                  [this, current](const SurfaceDocumentPtr& document, const MeshPtr& mesh, double parse,
                                  double centering, int count) {
                    if (current()) _surface_parsed(document, mesh, parse, centering, count);
                  });
          connect(started, &SurfacePipelineWorker::smoothed, this,
                  [this, current](const SurfacePtr& surface, double elapsed) {
                    if (current()) _surface_smoothed(surface, elapsed);
                  });
        },
        on_completed, before_start);
  } else {
    auto* job = static_cast<SurfaceSelectionWorker*>(worker.release());
    model_.jobs.pipeline.start<SurfaceSelectionWorker>(
        frame_.frame_widget(), job,
        [this, current, connect_smoothing](SurfaceSelectionWorker* started) {
          connect_smoothing(started);
          connect(started, &SurfaceSelectionWorker::smoothed, this,
                  [this, current](const SurfacePtr& surface, double elapsed) {
                    if (current()) _surface_smoothed(surface, elapsed);
                  });
        },
        on_completed, before_start);
  }
}

// Reports of the reading and smoothing jobs ----------------------------------------------

void LoadingController::_surface_parsed(const SurfaceDocumentPtr& document, const MeshPtr& source_mesh,
                                        double parse_seconds, double centering_seconds, int structure_count) {
  // An exception halfway would leave the live state partly filled, so it is turned into
  // _parsed_failed, which throws all of it away.
  run_guarded(
      "Showing the read surface",
      [&] { _show_parsed(document, source_mesh, parse_seconds, centering_seconds, structure_count); },
      [this](const QString& message, const QString& trace) { _parsed_failed(message, trace); });
}

// Serves the reading job's result and, through _show_structure, a change of structure within the
// file. The live state is filled first, then the panels and the view; _show_translation near the
// end does nothing unless the surface and the cell matrix are already set.
void LoadingController::_show_parsed(const SurfaceDocumentPtr& parsed_document, const MeshPtr& source_mesh,
                                     double parsed_seconds, double centered_seconds, int structure_count) {
  LiveDocumentState& live = model_.live;
  live.document = parsed_document;
  const std::int64_t index = live.document->active_index();
  // Until `smoothed` arrives only what smoothing leaves alone is read here:
  // name, cell, cell parameters and the source mesh.
  live.surface = entry_surface(live.document, index);
  if (model_.source_path) frame_.remember_recent_file(*model_.source_path);

  const SurfaceEntry& entry = live.document->entry(index);
  live.source_display_mesh = source_mesh;
  // The normals, fractional vertices and crop stored with an entry fit only that entry's own mesh
  // object, hence the test by address. For another mesh the vertices are computed here, and the
  // normals and crop are passed as null.
  live.source_normals = source_mesh.get() == &entry.source_mesh ? entry.source_normals : nullptr;
  live.cell_display_mesh = std::make_shared<const vgr_v2::TriangleMesh>(live.surface->cell);
  live.current_cell_matrix = live.surface->ocs;
  const bool entry_mesh = source_mesh.get() == &entry.source_mesh;
  // Fractional coordinates do not depend on the cell's size, which is what lets a cell edit
  // rebuild the mesh: a vertex 5 mm along a 10 mm edge is stored as 0.5 and lands at 6 mm when the
  // edge becomes 12 mm.
  live.source_fractional = entry_mesh && entry.source_fractional
                               ? entry.source_fractional
                               : std::make_shared<const vgr_v2::Points>(
                                     fractional_vertices(*source_mesh, live.surface->ocs));
  // An aliasing pointer: it points at the faces inside the mesh but shares ownership of the whole
  // mesh, which therefore lives as long as the indices are held. cell_faces does the same with the
  // surface.
  live.source_faces = IndicesPtr(source_mesh, &source_mesh->faces);
  live.cell_fractional =
      std::make_shared<const vgr_v2::Points>(fractional_vertices(live.surface->cell, live.surface->ocs));
  live.cell_faces = IndicesPtr(live.surface, &live.surface->cell.faces);

  live.surface_count = structure_count;
  live.parse_seconds = parsed_seconds;
  live.centering_seconds = centered_seconds;

  ui_.cell_panel->set_model(live.surface->bound_sizes, live.surface->bound_degrees);
  // Cell edits, formula fits and thickness wait for the smoothed mesh and are enabled by
  // _show_smoothed. The translation panel needs only the surface and the cell matrix, so it opens
  // now.
  ui_.cell_panel->set_controls_enabled(false);
  ui_.formula_panel->set_controls_enabled(false);
  ui_.thickness_panel->set_model(live.surface->bound_sizes);
  ui_.thickness_panel->set_controls_enabled(false);
  const std::string unit = _display_unit();
  ui_.translation_panel->set_cell_lengths(lengths_for_display(live.surface->bound_sizes, unit),
                                          _text(unit_symbol(unit)));
  ui_.translation_panel->set_controls_enabled(true);

  // Built once, by the translation preview that follows, from the worker's
  // crop when it fits.
  ui_.view->set_prepared_geometry(ORIGINAL_LAYER, entry_mesh ? entry.source_tiling : nullptr);
  ui_.view->set_surface(ORIGINAL_LAYER, live.source_display_mesh, true, false, live.source_normals);
  ui_.view->set_cell(*live.cell_display_mesh, ui_.cell_action->isChecked());
  // Passes the live state's own arrangement, so _show_translation finds no change, and neither
  // discards a formula nor emits translation_changed.
  _show_translation(live.translation_state);

  ui_.original_action->setChecked(true);
  ui_.smoothed_action->setChecked(false);
  frame_.set_actions_for_model(true);
  ui_.view->fit();

  QString status = "LQX loaded in " + _text(vgr_v2::format_fixed(live.parse_seconds, 3)) + " s";
  if (structure_count > 1) status += "; " + QString::number(structure_count) + " structures loaded";
  // Wins over the translation status that _show_translation has just queued: that one is set only
  // if the label still holds the text it held at the time.
  ui_.status_label->setText(status + ". Smoothing…");
  // Captured before the smoothing arrives, so the tab's session already holds the source surface
  // while the job goes on.
  sessions_._capture_active_session();
}

void LoadingController::_parsed_failed(const QString& message, const QString& details) {
  // Nothing of the structure is kept or shown; the smoothing that would
  // follow is stopped.
  if (QThread* thread = model_.jobs.pipeline.thread()) thread->requestInterruption();
  // With the id cleared, current() is false for the rest of this job's reports, and a smoothed
  // result still on its way is ignored.
  model_.pipeline_session_id.reset();
  const std::optional<QString> path = model_.source_path;
  model_.live = LiveDocumentState{};
  model_.source_path = path;
  ui_.view->clear();
  show_single_origin(*ui_.view);
  ui_.translation_panel->set_controls_enabled(false);
  frame_.set_actions_for_model(false);
  // Comes after the live state was emptied: the null surface tells _pipeline_failed that the tab
  // has nothing to show and has to be closed.
  _pipeline_failed(message, details);
}

void LoadingController::_smoothing_progress(int value) {
  // When the job reports faster than the window paints, only the latest
  // value of a burst is shown, so the event loop stays free.
  const bool scheduled = pending_smoothing_progress_.has_value();
  // If 41, 42 and 43 arrive before the event loop gets its turn, the first queues the call below,
  // the other two only replace the number, and the call shows 43.
  pending_smoothing_progress_ = value;
  if (scheduled) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // A result, a failure or the end of the job clears the pending value. A call queued before
        // that finds nothing here and cannot overwrite the newer status.
        if (!pending_smoothing_progress_) return;
        const int latest = *pending_smoothing_progress_;
        pending_smoothing_progress_.reset();
        _set_progress_value(ui_.progress_bar, latest);
        ui_.status_label->setText("Smoothing… " + QString::number(latest) + "%");
      },
      Qt::QueuedConnection);
}

// Reached from a worker's report, and directly from _show_structure when the entry already holds
// its smoothing. The surface on show must be the source of this result.
void LoadingController::_surface_smoothed(const SurfacePtr& smoothed_surface, double elapsed_seconds) {
  pending_smoothing_progress_.reset();  // older than this result
  // A structure that could not be shown has nothing to add a smoothing to.
  if (model_.live.surface == nullptr) return;
  run_guarded(
      "Showing the smoothed surface", [&] { _show_smoothed(smoothed_surface, elapsed_seconds); },
      [this](const QString& message, const QString& trace) {
        // The source surface stays usable; the smoothed one is not shown.
        LiveDocumentState& live = model_.live;
        // Only the smoothed members are dropped. live.surface stays set, which makes
        // _pipeline_failed return after its message instead of closing the tab, and the missing
        // smoothed mesh keeps the cell, formula and thickness panels disabled once the job ends.
        live.smoothed_display_mesh.reset();
        live.smoothed_normals.reset();
        live.smoothed_fractional.reset();
        live.smoothed_faces.reset();
        ui_.view->set_surface(SMOOTHED_LAYER, nullptr, false, true);
        set_action_checked(ui_.smoothed_action, false);
        _pipeline_failed(message, trace);
      });
}

// Replaces the source surface in the live state by its smoothed one, but leaves the source mesh,
// the cell box and the current cell matrix from _show_parsed in place.
void LoadingController::_show_smoothed(const SurfacePtr& smoothed_surface, double elapsed_seconds) {
  LiveDocumentState& live = model_.live;
  discard_formula(model_, ui_, "Not fitted");
  live.surface = smoothed_surface;
  live.smoothing_seconds = elapsed_seconds;

  // The surface handed in has to carry its smoothed mesh, as it is dereferenced without a test.
  // The reference stays valid because live.surface keeps the owner alive.
  const vgr_v2::TriangleMesh& s_mesh = *live.surface->s_mesh;
  // The worker measured and shaded the smoothed mesh in the file's cell,
  // which is the current one until the cell is edited.
  const SurfaceEntry* entry = _entry_of(live.document, live.surface.get());
  // Taken in the surface's own cell rather than the current one, so that later cell edits start
  // from the file's geometry and do not build on each other.
  live.smoothed_fractional = entry && entry->smoothed_fractional
                                 ? entry->smoothed_fractional
                                 : std::make_shared<const vgr_v2::Points>(fractional_vertices(s_mesh, live.surface->ocs));
  live.smoothed_faces = IndicesPtr(live.surface, &s_mesh.faces);

  // An exact comparison is enough, because _show_parsed copies the matrix unrounded from the
  // surface.
  const bool file_cell = live.current_cell_matrix == live.surface->ocs;
  // The display mesh shares the entry's smoothed mesh, which no job changes
  // any more once it is smoothed.
  live.smoothed_display_mesh = MeshPtr(live.surface, &*live.surface->s_mesh);
  live.smoothed_normals = entry ? entry->smoothed_normals : nullptr;
  // The worker's metrics save measuring on the GUI thread. Without an entry, without its metrics
  // or in another cell, the curvature is measured here. _cell_geometry_rebuilt later divides by
  // this pair.
  live.baseline_curvature_metrics =
      entry && entry->smoothed_curvature_metrics && file_cell
          ? *entry->smoothed_curvature_metrics
          : vgr_v2::curvature_metrics(*live.smoothed_display_mesh, *live.current_cell_matrix);
  const vgr_v2::Record& info = live.surface->smoothing_info;
  // The final value recorded by the smoothing has precedence; where the record lacks it, the
  // measured baseline is shown, so both curvature fields are filled either way.
  live.current_absolute_mean_curvature =
      _record_number(info, "final_absolute_mean_curvature", live.baseline_curvature_metrics->first);
  live.current_rms_curvature = _record_number(info, "final_rms_curvature", live.baseline_curvature_metrics->second);

  // The panels open while the job may still be finishing; a cell edit that comes in between is
  // turned away by the is_busy test in _apply_cell_geometry.
  ui_.cell_panel->set_controls_enabled(true);
  ui_.formula_panel->set_controls_enabled(true);
  ui_.thickness_panel->set_controls_enabled(true);
  ui_.translation_panel->set_surface_face_count(live.smoothed_display_mesh->faces.rows());
  ui_.view->set_prepared_geometry(SMOOTHED_LAYER, entry ? entry->smoothed_tiling : nullptr);
  ui_.view->set_surface(SMOOTHED_LAYER, live.smoothed_display_mesh, true, true, live.smoothed_normals);
  ui_.original_action->setChecked(false);
  ui_.smoothed_action->setEnabled(true);
  ui_.smoothed_action->setChecked(true);
  frame_.set_actions_for_model(true);
  work_modes_.update_controls();
  ui_.view->fit();
  _set_progress_value(ui_.progress_bar, 100);

  QString status;
  if (live.document && live.document->size() > 1) {
    // The index counts from zero and the text from one: active index 0 of 3 structures reads
    // "Structure 1/3". A file with a single structure gets no such prefix.
    status = "Structure " + QString::number(live.document->active_index() + 1) + "/" +
             QString::number(live.document->size()) + " · ";
  }
  const std::string reason = info.is_object() && info.contains("stop_reason") && info["stop_reason"].is_string()
                                 ? info["stop_reason"].get<std::string>()
                                 : std::string();
  status += "Completed in " + _text(vgr_v2::format_fixed(elapsed_seconds, 3)) +
            " s · Stop: " + _text(stop_reason_text(reason));
  _set_status_when_shown(status);
  // Emitted before the capture, so changes that directly connected listeners make to the live
  // state are stored with the tab.
  emit surface_smoothed();
  sessions_._capture_active_session();
}

void LoadingController::_pipeline_failed(const QString& message, const QString& details) {
  pending_smoothing_progress_.reset();
  ui_.status_label->setText("LQX processing failed");
  show_message(QMessageBox::Critical, frame_.frame_widget(), LOAD_ERROR_TITLE,
               message.isEmpty() ? QString("Could not process the LQX file.") : message, details);
  // With a surface on show only the smoothing failed, and the tab stays with its source mesh.
  // Without one there is nothing to display, and the tab is marked for closing.
  if (model_.live.surface != nullptr || !model_.active_session_id) return;
  // While the job still exists, _pipeline_completed finds this mark and closes the tab; if the job
  // has already ended, the branch below does so. Both clear the mark before closing, so the tab is
  // closed once.
  model_.pipeline_failed_session_id = model_.active_session_id;
  // The job usually ends while the box is open; its end already ran then,
  // so the unreadable file's tab is closed here.
  if (!model_.jobs.pipeline.exists()) {
    const int id = *model_.pipeline_failed_session_id;
    model_.pipeline_failed_session_id.reset();
    sessions_._close_document_session(id);
  }
}

// Works out each control from the live state and the job slots instead of restoring an earlier
// setting. The reading job and a translation preview can therefore end in either order.
void LoadingController::_enable_document_controls() {
  const LiveDocumentState& live = model_.live;
  // A translation preview may end while the smoothing still runs.
  ui_.open_action->setEnabled(!model_.jobs.is_busy());
  // The bar belongs to the pipeline job alone, so a preview that ends first leaves it visible.
  if (!model_.jobs.pipeline.exists()) ui_.progress_bar->hide();
  frame_.set_actions_for_model(live.surface != nullptr);
  sessions_._set_document_tabs_busy(model_.jobs.is_busy());
  ui_.translation_panel->set_controls_enabled(live.surface != nullptr && live.current_cell_matrix.has_value());
  // These three panels work on the smoothed mesh; after a failed smoothing, or while it still
  // runs, they stay disabled.
  ui_.cell_panel->set_controls_enabled(live.smoothed_display_mesh != nullptr);
  ui_.formula_panel->set_controls_enabled(live.smoothed_display_mesh != nullptr);
  ui_.thickness_panel->set_controls_enabled(live.smoothed_display_mesh != nullptr);
}

void LoadingController::_pipeline_completed() {
  pending_smoothing_progress_.reset();
  // Cleared before the controls are worked out and a tab is closed, so from here on the ended job
  // no longer counts as current.
  model_.pipeline_session_id.reset();
  _enable_document_controls();
  // A marked tab holds no surface worth keeping, so it is closed; otherwise the final state is
  // captured.
  if (model_.pipeline_failed_session_id) {
    const int id = *model_.pipeline_failed_session_id;
    model_.pipeline_failed_session_id.reset();
    sessions_._close_document_session(id);
  } else {
    sessions_._capture_active_session();
  }
}

// Structures --------------------------------------------------------------------------------

void LoadingController::_select_structure(int index) {
  LiveDocumentState& live = model_.live;
  // A running job may be changing the document in place, so the active structure must not be
  // switched under it. Choosing the structure already on show does nothing.
  if (live.document == nullptr || model_.jobs.is_busy() || index == live.document->active_index()) return;
  // Valid indexes run from 0 to size - 1: with three structures, 2 is accepted and 3 is ignored.
  if (index < 0 || index >= live.document->size()) return;
  _show_structure(index, false);
}

void LoadingController::minimal_surface_changed() {
  // A running job keeps the setting it started with; the next smoothing reads it.
  LiveDocumentState& live = model_.live;
  if (live.document == nullptr || model_.jobs.is_busy()) return;
  const SurfaceEntry& entry = live.document->active();
  // A null record means that the entry was smoothed without the minimal-surface option. If that
  // agrees with the switch, there is nothing to redo; an entry not yet smoothed picks the setting
  // up when its job starts.
  const bool refined = !entry.minimal_surface_info.is_null();
  if (!entry.is_smoothed() || refined == _minimal_surface()) return;
  // The flag keeps _show_structure from reusing the stored smoothing, which was made with the
  // other setting.
  _show_structure(static_cast<int>(live.document->active_index()), true);
}

// Shows the structure's source mesh at once, then either adds the smoothing the entry already
// holds or starts a job for it. With resmooth the active structure may be passed again and is
// smoothed anew.
void LoadingController::_show_structure(int index, bool resmooth) {
  LiveDocumentState& live = model_.live;
  model_.cancel_thickness_limit_request();
  // Emitted while the live state still describes the former structure; set_active and
  // clear_structure follow only below.
  emit structure_changed();
  discard_formula(model_, ui_, "Not fitted");

  live.document->set_active(index);
  live.clear_structure();
  ui_.thickness_panel->clear_result();
  ui_.translation_panel->reset(false);
  ui_.translation_panel->set_surface_face_count(0);
  ui_.view->clear();
  show_single_origin(*ui_.view);

  // A pointer of its own, because _show_parsed assigns live.document from its argument and the
  // document is still needed for the entry and the worker below.
  const SurfaceDocumentPtr document = live.document;
  const bool shown = run_guarded(
      "Showing structure " + std::to_string(index + 1),
      [&] {
        _show_parsed(document, entry_source_mesh(document, index), live.parse_seconds, live.centering_seconds,
                     live.surface_count);
      },
      [this](const QString& message, const QString& trace) {
        _edit_failed("Structure could not be shown", message, trace);
      });
  // _edit_failed has already reported the error, and no smoothing is started for a structure that
  // cannot be shown.
  if (!shown) return;

  const SurfaceEntry& entry = document->entry(index);
  if (entry.is_smoothed() && !resmooth) {
    // Takes the same path as a worker's result but without a job, so the pipeline id stays unset.
    // A missing smoothing time is reported as 0.000 s.
    _surface_smoothed(entry_surface(document, index), entry.smoothing_seconds.value_or(0.0));
    return;
  }

  // _show_parsed has just enabled the translation panel. Unlike during the first reading of a
  // file, it is locked while a selected structure is being smoothed.
  ui_.translation_panel->set_controls_enabled(false);
  ui_.cell_panel->set_controls_enabled(false);
  ui_.formula_panel->set_controls_enabled(false);
  ui_.thickness_panel->set_controls_enabled(false);
  model_.pipeline_session_id = model_.active_session_id;
  _set_loading_busy("Smoothing structure " + QString::number(index + 1) + ": " + _text(entry.surface.name) + "…");
  auto worker = std::make_unique<SurfaceSelectionWorker>(document, index, _curvature_coloring());
  worker->set_minimal_surface(_minimal_surface());
  _start_pipeline_job(std::move(worker), false);
}

// Geometry edits ------------------------------------------------------------------------------

void LoadingController::_edit_failed(const QString& status, const QString& message, const QString& details) {
  ui_.status_label->setText(status);
  show_message(QMessageBox::Critical, frame_.frame_widget(), LOAD_ERROR_TITLE, message, details);
  // The tab stays open after a failed edit, so the state the edit left behind is captured into its
  // session.
  sessions_._capture_active_session();
}

bool LoadingController::_minimal_surface() const {
  // Without the action the setting counts as off.
  return ui_.minimal_surface_action != nullptr && ui_.minimal_surface_action->isChecked();
}

bool LoadingController::_curvature_coloring() const {
  return ui_.view->palette().coloring_mode == CURVATURE_COLORING;
}

// Locks the controls, notes the active session, which has to exist, and returns the test for the
// job's reports. The test holds only while the same session is both noted and active.
// _display_geometry_completed clears the id and releases the controls.
std::function<bool()> LoadingController::_begin_display_job(const QString& status) {
  const int session = *model_.active_session_id;
  model_.display_geometry_session_id = session;
  ui_.open_action->setEnabled(false);
  ui_.cell_panel->set_controls_enabled(false);
  ui_.formula_panel->set_controls_enabled(false);
  ui_.thickness_panel->set_controls_enabled(false);
  ui_.translation_panel->set_controls_enabled(false);
  // An empty status leaves the label alone, which apply_palette relies on.
  if (!status.isEmpty()) ui_.status_label->setText(status);
  return [this, session] {
    return model_.display_geometry_session_id == session && model_.active_session_id == session;
  };
}

void LoadingController::_apply_translation(const TranslationState& state) {
  const LiveDocumentState& live = model_.live;
  if (live.surface == nullptr || !live.current_cell_matrix) return;
  // The translation panel is usable while the first structure smooths; any
  // other job excludes a new preview.
  const WorkspaceJobs& jobs = model_.jobs;
  if (jobs.display_geometry.exists() || jobs.export_job.exists() || jobs.thickness.exists() || jobs.formula.exists()) {
    return;
  }
  _start_tiled_preview(
      tiled_arrangement(state, *live.current_cell_matrix, _curvature_coloring()), "Updating the translation preview…",
      [this, state] { _show_translation_guarded(state); },
      [this](const QString& message, const QString& trace) {
        // The live arrangement changes only after the crops have arrived, so here it is still the
        // one on show and only the panel has to go back to it.
        ui_.translation_panel->restore_state(model_.live.translation_state);
        _edit_failed("Translation preview failed", message, trace);
      });
}

void LoadingController::_start_tiled_preview(const TiledArrangement& arrangement, const QString& status,
                                             std::function<void()> then,
                                             std::function<void(const QString&, const QString&)> on_failure) {
  const LiveDocumentState& live = model_.live;
  // The smoothed mesh may be null here, since the translation can already be changed while the
  // first smoothing runs.
  auto* worker = new TiledPreviewWorker(live.source_display_mesh, live.smoothed_display_mesh, arrangement);
  // Has to come before start, so that the id which current() compares is in place when the first
  // report arrives.
  const auto current = _begin_display_job(status);
  model_.jobs.display_geometry.start<TiledPreviewWorker>(
      frame_.frame_widget(), worker,
      [this, current, then = std::move(then), on_failure = std::move(on_failure)](TiledPreviewWorker* job) {
        connect(job, &TiledPreviewWorker::prepared, this, [this, current, then](const TiledPreviewPtr& preview) {
          if (!current()) return;
          // The crops are handed over before `then` draws, so the view finds them ready and need
          // not crop on the GUI thread.
          ui_.view->set_prepared_geometry(ORIGINAL_LAYER, preview->original);
          ui_.view->set_prepared_geometry(SMOOTHED_LAYER, preview->smoothed);
          then();
        });
        connect(job, &TiledPreviewWorker::failed, this,
                [current, on_failure](const QString& message, const QString& trace) {
                  if (current()) on_failure(message, trace);
                });
      },
      [this] { _display_geometry_completed(); }, [this] { sessions_._set_document_tabs_busy(true); });
}

void LoadingController::_show_translation_guarded(const TranslationState& state) {
  // A copy, because _show_translation overwrites the live arrangement before the drawing that may
  // fail.
  const TranslationState previous = model_.live.translation_state;
  run_guarded(
      "Applying the translation", [&] { _show_translation(state); },
      [this, previous](const QString& message, const QString& trace) {
        // Back to the arrangement that could be shown.
        model_.live.translation_state = previous;
        ui_.translation_panel->restore_state(previous);
        // As the live arrangement was set back first, this redraw counts as no change and emits
        // nothing. A second failure is dropped here, because the first is reported right after.
        run_guarded(
            "Restoring the translation", [&] { _show_translation(previous); }, [](const QString&, const QString&) {});
        _edit_failed("Translation preview failed", message, trace);
      });
}

void LoadingController::_show_translation(const TranslationState& state) {
  LiveDocumentState& live = model_.live;
  if (live.surface == nullptr || !live.current_cell_matrix) return;
  // Only a real change makes the fit outdated. The redraws from _show_parsed and after a cell edit
  // pass the live arrangement itself and skip this.
  if (!(state == live.translation_state)) {
    discard_formula(model_, ui_, "Translation changed — fit again");
    emit translation_changed();
  }

  live.translation_state = state;
  show_periodic_preview(*ui_.view, state, live.current_cell_matrix);
  ui_.view->fit();

  const auto& counts = state.counts;
  _set_status_when_shown("Translation preview updated: " + QString::number(counts[0]) + " × " +
                            QString::number(counts[1]) + " × " + QString::number(counts[2]) + " (" +
                            _text(vgr_v2::format_count(state.instance_count())) + " output cells, " +
                            _text(vgr_v2::format_count(state.periodic_source_count())) +
                            " periodic source copies)");
  sessions_._capture_active_session();
}

void LoadingController::_set_status_when_shown(const QString& status) {
  // The text claims what the view shows, so it waits for the picture; a
  // status set meanwhile by anything else is newer and stays.
  const QString waiting = ui_.status_label->text();
  ui_.view->when_shown(this, [this, status, waiting] {
    if (ui_.status_label->text() == waiting) ui_.status_label->setText(status);
  });
}

void LoadingController::_apply_cell_geometry(const CellGeometryState& state) {
  const LiveDocumentState& live = model_.live;
  if (live.surface == nullptr || !live.source_fractional || !live.source_faces || !live.cell_fractional ||
      !live.cell_faces || model_.jobs.is_busy()) {
    return;
  }

  vgr_v2::CellMatrix matrix;
  // Tried before controls are locked and a job is started, so a refused cell leaves the live state
  // and the picture as they were.
  try {
    matrix = vgr_v2::cell_matrix_from_parameters(state.lengths_mm, state.angles_deg);
  } catch (const std::exception& error) {
    show_message(QMessageBox::Warning, frame_.frame_widget(), "Invalid unit cell",
                 "The entered lengths and angles do not define a valid crystallographic cell.\n\n" +
                     QString::fromStdString(error.what()));
    return;
  }

  CellGeometryInput input{live.source_fractional, live.source_faces, live.cell_fractional, live.cell_faces,
                          live.smoothed_fractional, live.smoothed_faces};
  // The new meshes are cropped (and measured, for curvature colouring) for
  // the current arrangement on the worker too.
  auto* worker = new CellGeometryWorker(live.surface, std::move(input), matrix,
                                        tiled_arrangement(live.translation_state, matrix, _curvature_coloring()));
  const auto current = _begin_display_job("Updating the unit-cell geometry…");
  model_.jobs.display_geometry.start<CellGeometryWorker>(
      frame_.frame_widget(), worker,
      [this, current, state](CellGeometryWorker* job) {
        // The state is captured by value, because the caller's reference may be gone when the
        // result arrives.
        connect(job, &CellGeometryWorker::rebuilt, this, [this, current, state](const CellGeometryResultPtr& result) {
          if (current()) _cell_geometry_rebuilt(result, state);
        });
        connect(job, &CellGeometryWorker::failed, this, [this, current](const QString& message, const QString& trace) {
          if (current()) _cell_geometry_failed(message, trace);
        });
      },
      [this] { _display_geometry_completed(); }, [this] { sessions_._set_document_tabs_busy(true); });
}

void LoadingController::_cell_geometry_rebuilt(const CellGeometryResultPtr& result, const CellGeometryState& state) {
  run_guarded(
      "Applying the unit-cell parameters",
      [&] {
        LiveDocumentState& live = model_.live;
        // Compared with a tolerance: a matrix built from entered lengths and angles can differ
        // from the present one in the last digits, and applying the same cell again should not
        // cost the formula fit.
        const bool changed = live.current_cell_matrix && !cell_matrices_approximately_equal(result->cell_matrix,
                                                                                *live.current_cell_matrix);
        if (changed) discard_formula(model_, ui_, "Unit cell changed — fit again");

        live.current_cell_matrix = result->cell_matrix;
        live.source_display_mesh = result->source_mesh;
        live.source_normals = result->source_normals;
        live.cell_display_mesh = result->cell_mesh;
        // The toggles decide the visibility, so an edit keeps the layers the user has chosen,
        // whereas _show_parsed switches this one on.
        ui_.view->set_surface(ORIGINAL_LAYER, live.source_display_mesh, ui_.original_action->isChecked(), false,
                              live.source_normals);
        ui_.view->set_cell(*live.cell_display_mesh, ui_.cell_action->isChecked());

        // Without a rebuilt smoothed mesh and its measurement, the smoothed layer and the
        // curvature values stay as they are.
        if (result->smoothed_mesh && result->smoothed_metrics) {
          live.smoothed_display_mesh = result->smoothed_mesh;
          live.smoothed_normals = result->smoothed_normals;
          ui_.view->set_surface(SMOOTHED_LAYER, live.smoothed_display_mesh, ui_.smoothed_action->isChecked(), false,
                                live.smoothed_normals);
          // The shown values follow the measured change relative to the file's cell.
          const auto [measured_mean, measured_rms] = *result->smoothed_metrics;
          const vgr_v2::Record& info = live.surface->smoothing_info;
          // With a recorded value of 0.010, a baseline of 0.020 and a new measurement of 0.030,
          // the result is 0.010 * 0.030 / 0.020 = 0.015. The reference is the recorded value, not
          // the one last shown, so repeated edits do not add up. A baseline too small to divide by
          // gives the measured value itself.
          const auto rescale = [](double reference, double measured, double baseline) {
            return baseline > std::numeric_limits<double>::epsilon() ? reference * measured / baseline : measured;
          };
          // A missing baseline becomes 0.0, which fails the test in rescale, so the measured value
          // is used unscaled.
          const double baseline_mean = live.baseline_curvature_metrics ? live.baseline_curvature_metrics->first : 0.0;
          const double baseline_rms = live.baseline_curvature_metrics ? live.baseline_curvature_metrics->second : 0.0;
          live.current_absolute_mean_curvature = rescale(
              _record_number(info, "final_absolute_mean_curvature", measured_mean), measured_mean, baseline_mean);
          live.current_rms_curvature =
              rescale(_record_number(info, "final_rms_curvature", measured_rms), measured_rms, baseline_rms);
        }

        // Has to stand before _show_translation, which draws the arrangement these crops were made
        // for.
        if (result->tiled_preview) {
          ui_.view->set_prepared_geometry(ORIGINAL_LAYER, result->tiled_preview->original);
          ui_.view->set_prepared_geometry(SMOOTHED_LAYER, result->tiled_preview->smoothed);
        }
        const auto lengths = lengths_for_display(state.lengths_mm, state.display_unit);
        ui_.translation_panel->set_cell_lengths(lengths, _text(unit_symbol(state.display_unit)));
        _show_translation(live.translation_state);
        // Set right after _show_translation, so the translation status queued there finds another
        // text in the label and gives way.
        ui_.status_label->setText("Unit-cell geometry updated: " + _text(vgr_v2::format_general(lengths[0], 6)) +
                                  " × " + _text(vgr_v2::format_general(lengths[1], 6)) + " × " +
                                  _text(vgr_v2::format_general(lengths[2], 6)) + " " +
                                  _text(unit_symbol(state.display_unit)));
        // Comes after the new matrix, meshes and curvatures are in the live state, so listeners
        // find the new cell complete.
        if (changed) emit cell_changed();
        // _show_translation has captured once already; this second capture also takes in what
        // listeners of cell_changed did to the live state.
        sessions_._capture_active_session();
      },
      [this](const QString& message, const QString& trace) {
        _edit_failed("Unit-cell update failed", message, trace);
      });
}

// The live state is touched only when a result arrives, so there is nothing to undo and the former
// cell stays on show.
void LoadingController::_cell_geometry_failed(const QString& message, const QString& details) {
  _edit_failed("Unit-cell update failed", message, details);
}

// Runs at the end of the translation, cell and recolouring jobs alike. Reports that come after the
// id is cleared fail their test, and the controls locked by _begin_display_job are worked out
// afresh.
void LoadingController::_display_geometry_completed() {
  model_.display_geometry_session_id.reset();
  _enable_document_controls();
}

void LoadingController::apply_palette(const VisualizationPalette& palette) {
  // Holds its own copy of the palette, because it may run only after the crop job has ended, when
  // the caller's reference could be gone.
  const auto apply = [this, palette] {
    run_guarded(
        "Applying the visualisation settings", [&] { ui_.view->apply_palette(palette); },
        [this](const QString& message, const QString& trace) {
          show_message(QMessageBox::Critical, frame_.frame_widget(), LOAD_ERROR_TITLE, message, trace);
        });
  };
  const LiveDocumentState& live = model_.live;
  // Only a change of colouring mode calls for new crops from a worker; other settings act at once.
  // With nothing on show or with a job running, a change of mode is applied directly as well.
  const bool recolor = palette.coloring_mode != ui_.view->palette().coloring_mode;
  if (!recolor || live.surface == nullptr || !live.current_cell_matrix || model_.jobs.is_busy()) {
    apply();
    return;
  }
  // A failure of the crop is met again by the view, which reports it.
  _start_tiled_preview(
      tiled_arrangement(live.translation_state, *live.current_cell_matrix, palette.coloring_mode == CURVATURE_COLORING),
      {}, apply, [apply](const QString&, const QString&) { apply(); });
}

void LoadingController::_display_units_changed(const QString& unit_key) {
  run_guarded(
      "Changing the display unit",
      [&] {
        const std::string unit = unit_key.toStdString();
        ui_.thickness_panel->set_display_unit(unit);
        // Curvature is a reciprocal length, so it grows with the millimetres per unit: 0.5 per mm
        // is 5 per cm, because 1 cm has 10 mm.
        ui_.view->set_curvature_units(millimetres_per_unit(unit), unit_symbol(unit));
        // Before a file is read there are no lengths to convert; _show_parsed later fills them in
        // the unit then chosen.
        if (model_.live.current_cell_matrix) {
          // Taken from the matrix in use rather than the file's sizes, so the lengths of an edited
          // cell are the ones converted.
          const auto lengths = lengths_for_display(_row_norms(*model_.live.current_cell_matrix), unit);
          ui_.translation_panel->set_cell_lengths(lengths, _text(unit_symbol(unit)));
        }
        sessions_._capture_active_session();
      },
      [this](const QString& message, const QString& trace) {
        _edit_failed("Display unit change failed", message, trace);
      });
}

}  // namespace vgr_app
