#pragma once
// File tabs: capturing the live state of the shown file into its session,
// making another session live without reading or smoothing again, switching
// and closing tabs, and emptying the document widgets.
#include <QObject>
#include <optional>

namespace vgr_app {

struct DocumentSession;
struct WorkspaceModel;
struct WorkspaceWidgets;
class WorkModeController;
class WorkspaceFrame;

class SessionController : public QObject {
  Q_OBJECT

 public:
  SessionController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                    WorkModeController& work_modes, QObject* parent = nullptr);

  void _capture_active_session();
  // Makes a session live and shows it; a failure to show it is reported in
  // the error box and leaves the file open with what could be shown.
  void _restore_document_session(DocumentSession& session);
  void _clear_document_widgets();
  // The tab strip is enabled exactly when not busy. "Close current file"
  // also stays enabled while only a reading or cell job runs: closing then
  // stops that job.
  void _set_document_tabs_busy(bool busy);
  void _document_tab_changed(std::optional<int> session_id);
  void _close_current_document();
  void _close_document_session(int session_id);
  // Adds a session's tab and selects it, or selects an existing one, with
  // the tab-change guard set.
  void _add_document_tab(int session_id);
  void _select_document_tab(int session_id);
  // Shows another open file's tab: captures the live one and restores it.
  void _switch_to_session(int session_id);

 signals:
  // The shown document changed, was shown again or was cleared: the read-outs
  // beside the view rebuild from the live state.
  void document_changed();
  // A file tab's surface was shown again from its session.
  void session_restored();

 private:
  // Stops the reading or cell job of the active tab; its late reports are
  // dropped because its tab is no longer the one they were started for.
  void _stop_jobs_of_active_session();
  void _show_session(DocumentSession& session);

  WorkspaceModel& model_;
  WorkspaceWidgets& ui_;
  WorkspaceFrame& frame_;
  WorkModeController& work_modes_;
  bool tab_change_guard_ = false;
};

}  // namespace vgr_app
