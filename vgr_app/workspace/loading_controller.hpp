#pragma once
// The path from a file name to a smoothed surface on screen, and the edits of
// a loaded surface that need no new reading: another structure, new unit-cell
// parameters, a new translation, the display unit. Every step that grows with
// the mesh runs on a worker; these handlers only swap results in. A failure
// in any of them is reported through the window's error box, never thrown
// into Qt's event loop.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "vgr_app/cell/parameters.hpp"
#include "vgr_app/cell/translation.hpp"
#include "vgr_app/documents/cell_geometry_worker.hpp"
#include "vgr_app/documents/tiled_preview_worker.hpp"
#include "vgr_app/documents/workers.hpp"
#include "vgr_app/view/visualization_palette.hpp"

namespace vgr_app {

struct WorkspaceModel;
struct WorkspaceWidgets;
class SessionController;
class WorkModeController;
class WorkspaceFrame;

class LoadingController : public QObject {
  Q_OBJECT

 public:
  LoadingController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                    SessionController& sessions, WorkModeController& work_modes, QObject* parent = nullptr);

  void open_file();
  void open_path(const QString& path);

  // Reports of the reading and structure-smoothing jobs.
  void _surface_parsed(const SurfaceDocumentPtr& document, const MeshPtr& source_mesh, double parse_seconds,
                       double centering_seconds, int structure_count);
  void _smoothing_progress(int value);
  void _surface_smoothed(const SurfacePtr& surface, double elapsed_seconds);
  void _pipeline_failed(const QString& message, const QString& details);
  void _pipeline_completed();

  void _select_structure(int index);
  // "Refine to minimal surface" was toggled: the shown structure, when
  // smoothed the other way, is smoothed again with the new setting.
  void minimal_surface_changed();
  // Crops the tiled copies for the new arrangement on a worker, then shows it.
  void _apply_translation(const TranslationState& state);
  // Checks the parameters at once and rebuilds the meshes on a worker.
  void _apply_cell_geometry(const CellGeometryState& state);
  void _display_units_changed(const QString& unit_key);
  // Gives the controls back as far as the loaded surface allows.
  void _enable_document_controls();
  // A new palette for the view; a change of colouring re-crops (and
  // measures) the tiled layers on a worker first.
  void apply_palette(const VisualizationPalette& palette);

 signals:
  // The geometry that solids were built on changed: another structure, a
  // different translation, a different cell (the new cell is in place).
  void structure_changed();
  void translation_changed();
  void cell_changed();
  // The active structure's smoothed surface is shown.
  void surface_smoothed();

 private:
  void _reset_document_widgets_for_loading();
  void _set_loading_busy(const QString& status);
  void _start_pipeline_job(std::unique_ptr<SmoothingWorker> worker, bool reading);
  // The shown part of `_surface_parsed`; throws on failure.
  void _show_parsed(const SurfaceDocumentPtr& document, const MeshPtr& source_mesh, double parse_seconds,
                    double centering_seconds, int structure_count);
  void _show_smoothed(const SurfacePtr& surface, double elapsed_seconds);
  void _set_status_when_shown(const QString& status);
  void _show_translation(const TranslationState& state);
  // Shows `state`; on failure the previous arrangement comes back.
  void _show_translation_guarded(const TranslationState& state);
  // The view colours by curvature: crops prepared ahead measure |H| too.
  bool _curvature_coloring() const;
  // "Refine to minimal surface" is checked.
  bool _minimal_surface() const;
  // Shows structure `index` of the live document, smoothing it when it has
  // not been smoothed (or when `resmooth`).
  void _show_structure(int index, bool resmooth);
  // Locks the geometry controls for a display job of the shown tab and shows
  // `status` (when not empty); the returned check tells whether a report of
  // that job is still current.
  std::function<bool()> _begin_display_job(const QString& status);
  void _display_geometry_completed();
  // Crops the tiled layers for `arrangement` on a worker, hands the result to
  // the view and calls `then`; a failure goes to `on_failure`.
  void _start_tiled_preview(const TiledArrangement& arrangement, const QString& status, std::function<void()> then,
                            std::function<void(const QString&, const QString&)> on_failure);
  void _cell_geometry_rebuilt(const CellGeometryResultPtr& result, const CellGeometryState& state);
  void _cell_geometry_failed(const QString& message, const QString& details);
  // The parsed structure could not be shown: forget it, so its tab closes
  // once the job has ended, and report like a failed read.
  void _parsed_failed(const QString& message, const QString& details);
  // A failed edit of a shown surface: the error box, the surface stays.
  void _edit_failed(const QString& status, const QString& message, const QString& details);
  // True while the running reading job still belongs to the shown tab.
  bool _pipeline_is_current() const;
  std::string _display_unit() const;

  WorkspaceModel& model_;
  WorkspaceWidgets& ui_;
  WorkspaceFrame& frame_;
  SessionController& sessions_;
  WorkModeController& work_modes_;
  // The latest smoothing progress not shown yet (see _smoothing_progress).
  std::optional<int> pending_smoothing_progress_;
};

}  // namespace vgr_app
