#pragma once
// The read-outs of the active file beside the view: the model tree with its
// click dispatch and reset column, the Info page and the processing report
// behind the status bar's Details button. They are rebuilt from the live
// state whenever the session controller reports a change; they keep no
// state of their own.
#include <QObject>
#include <QString>

class QTreeWidgetItem;

namespace vgr_app {

struct ModelTreeRow;
struct WorkspaceModel;
struct WorkspaceWidgets;
class LoadingController;
class SessionController;
class WorkspaceFrame;

class ModelTreeController : public QObject {
  Q_OBJECT

 public:
  ModelTreeController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                      SessionController& sessions, LoadingController& loading, QObject* parent = nullptr);

  // Rebuilds the tree, the Info page and the report, or clears them when no
  // file is shown.
  void refresh();
  void _update_model_tree();
  void _update_information();
  void _model_item_activated(QTreeWidgetItem* item, int column);
  void _reset_model_cell();
  void _reset_model_translation();
  void _show_translation_panel();
  void _show_thickness_panel();
  void _show_processing_details();

 signals:
  // The reset of the generated-geometry row.
  void remove_generated_geometry_requested();

 private:
  bool _has_document() const;
  void _clear();
  QTreeWidgetItem* _add_row(QTreeWidgetItem* parent, const ModelTreeRow& row);
  void _set_model_reset_action(QTreeWidgetItem* item, const QString& tooltip, const QString& target, bool enabled);
  void _remove_generated_geometry();
  void _select_solid_component(int index);
  void _show_details_tab(const QString& title);

  WorkspaceModel& model_;
  WorkspaceWidgets& ui_;
  WorkspaceFrame& frame_;
  SessionController& sessions_;
  LoadingController& loading_;
};

}  // namespace vgr_app
