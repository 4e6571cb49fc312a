#pragma once
// The commands that write the shown model to files: "Export current model…"
// (the tiled surface as binary STL, a solid as STL or STEP, the NURBS
// midsurface as STEP; 3MF beside STL), the export of one inversion part, and
// the PNG screenshot of the 3D view. The files are written by the export
// workers in the window's export job slot; the screenshot on the GUI thread.
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "vgr_app/cad/nurbs/nurbs_inversion.hpp"
#include "vgr_app/workspace/work_mode_state.hpp"

namespace vgr_app {

struct ExportChoice;
struct WorkspaceModel;
struct WorkspaceWidgets;
class SessionController;
class WorkspaceFrame;

// What a save dialog answered: the path (empty when cancelled) and the
// filter the user had selected.
struct SaveChoice {
  QString path;
  QString selected_filter;
};

// The dialogs the commands open; tests replace them.
struct ExportDialogs {
  std::function<SaveChoice(QWidget* owner, const QString& title, const QString& suggested, const QString& filter)>
      save_file;
  // Yes or No, No the default.
  std::function<QMessageBox::StandardButton(QWidget* owner, const QString& title, const QString& text)> ask_question;
};
ExportDialogs standard_export_dialogs();

class ExportController : public QObject {
  Q_OBJECT

 public:
  ExportController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                   SessionController& sessions, QObject* parent = nullptr);

  // "Export current model…": whatever the current work mode shows.
  void export_current_model();
  // The NURBS midsurface as STEP (thickness panel and export_current_model).
  void _export_nurbs_surface();
  // Inversion part `index` (0-based) of the current solid.
  void _export_solid_component(int index);
  // Starts a SolidExportWorker; a null mesh or model means the current solid's.
  void _start_solid_export(const QString& output, const QString& method, MeshPtr mesh = {},
                           std::shared_ptr<const NurbsCadModel> cad_model = {},
                           std::shared_ptr<const NurbsSurfaceCadModel> surface_model = {});
  void _export_progress(int value);
  void _export_finished(const QString& path, double seconds, qint64 triangle_count, qint64 byte_count);
  void _solid_export_finished(const QString& path, double seconds, qint64 element_count, qint64 byte_count,
                              const QString& description);
  void _export_failed(const QString& message, const QString& details);
  void _export_completed();
  // "Screenshot…".
  void _save_vtk_screenshot();

  ExportDialogs dialogs = standard_export_dialogs();
  // The CAD model of one part of a NURBS inversion (tests replace it); a
  // part without a model is never exported under the whole solid's model.
  std::function<std::shared_ptr<const NurbsCadModel>(const NurbsCadModel& model, int index)> nurbs_part_model =
      nurbs_component_model;

 signals:
  // The export job has ended; the window gives the document controls back.
  void job_ended();

 private:
  // The save dialog of `choice` in the export folder; the chosen path with
  // its extension fixed, and whether the 3MF filter was chosen. Empty path:
  // cancelled.
  SaveChoice _ask_export_path(const ExportChoice& choice, QString directory);
  bool _is_3mf(const SaveChoice& choice) const;
  // The parts are numbered from `first_part_number` in the objects' names.
  void _start_3mf_solid_export(const QString& output, MeshPtr solid, std::vector<MeshPtr> parts,
                               int first_part_number = 1);
  void _start_3mf_surface_export(const QString& output);
  // Stores the export folder, disables the document controls and shows the
  // progress and the status text.
  void _enter_busy_state(const QString& output, const QString& status);

  WorkspaceModel& model_;
  WorkspaceWidgets& ui_;
  WorkspaceFrame& frame_;
  SessionController& sessions_;
};

}  // namespace vgr_app
