#pragma once
// The maximum safe thickness of the shown surface, calculated in the
// background after every smoothing and cell change and when the user asks
// again. Requests are numbered: a newer request or a cancel makes every
// report of an older job stale, and a new request waits until a running job
// has stopped. The answer belongs to the cell, so it is copied into the
// thickness settings of both work modes. This job never makes the window
// busy.
#include <QObject>
#include <QString>
#include <optional>

#include "vgr_app/documents/thickness_workers.hpp"
#include "vgr_app/workspace/coalesced_progress.hpp"

namespace vgr_app {

struct WorkspaceModel;
struct WorkspaceWidgets;
class SessionController;
class WorkModeController;
class WorkspaceFrame;

class ThicknessLimitController : public QObject {
  Q_OBJECT

 public:
  ThicknessLimitController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                           SessionController& sessions, WorkModeController& work_modes, QObject* parent = nullptr);

  void _request_thickness_limit();
  void _start_thickness_limit_request();
  void _cancel_thickness_limit_request();
  void _cancel_thickness_limit_from_ui();
  void _thickness_limit_progress(int request_id, int value);
  void _thickness_limit_finished(int request_id, const ThicknessLimitAnswerPtr& answer);
  void _thickness_limit_failed(int request_id, const QString& message);
  void _thickness_limit_completed();
  void _synchronize_safe_thickness_states();

 private:
  WorkspaceModel& model_;
  WorkspaceWidgets& ui_;
  WorkspaceFrame& frame_;
  SessionController& sessions_;
  WorkModeController& work_modes_;
  CoalescedProgress pending_progress_;
};

}  // namespace vgr_app
