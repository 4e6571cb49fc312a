#pragma once
// The workspace without widgets: the live document of the file shown, the
// sessions of all open file tabs, the results of both work modes and the
// background job slots. Held once, by the main window, and changed only on
// the GUI thread by the controllers that the window wires.
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "vgr_app/workspace/document_session.hpp"
#include "vgr_app/workspace/job_slot.hpp"
#include "vgr_app/workspace/live_document_state.hpp"
#include "vgr_app/workspace/work_mode_state.hpp"

namespace vgr_app {

class FourierFormulaModel;

// One slot per kind of job. Reading, export, solid and formula jobs make the
// window busy; so does preparing display geometry (it replaces what is
// shown). The safe-thickness job runs beside them and never does.
struct WorkspaceJobs {
  JobSlot pipeline;          // reading and structure smoothing
  // The shown meshes for an edited cell, the tiled copies for a translation.
  JobSlot display_geometry;
  JobSlot export_job;       // STL and STEP export
  JobSlot thickness;        // solid, NURBS surface and NURBS transform
  JobSlot formula;          // formula fitting
  JobSlot thickness_limit;  // safe thickness

  bool is_busy() const;
  // Jobs that stop on request within a moment, so closing a tab or the
  // window ends them instead of being refused.
  bool only_cancellable_jobs_busy() const;
  std::array<JobSlot*, 6> all() { return {&pipeline, &display_geometry, &export_job, &thickness, &formula,
                                          &thickness_limit}; }
};

struct WorkspaceModel {
  // Absolute path of the file shown; null without one.
  std::optional<QString> source_path;
  LiveDocumentState live;

  // "mesh" or "nurbs", and the results kept for each mode. The current
  // mode's results are its entry here; there is no second copy.
  std::string work_mode = MESH_WORK_MODE;
  std::map<std::string, WorkModeState> mode_states{{MESH_WORK_MODE, {}}, {NURBS_WORK_MODE, {}}};
  WorkModeState& current_mode() { return mode_states[work_mode]; }
  const WorkModeState& current_mode() const { return mode_states.at(work_mode); }

  std::shared_ptr<const FourierFormulaModel> formula_model;

  // Open file tabs; ids start at 1 and are never reused.
  std::map<int, DocumentSession> sessions;
  std::optional<int> active_session_id;
  int next_session_id = 1;
  // The tab to close once a failed read has ended.
  std::optional<int> pipeline_failed_session_id;
  // The tab the running reading or display job works for; reports of a job
  // whose tab has gone or is no longer shown are dropped.
  std::optional<int> pipeline_session_id;
  std::optional<int> display_geometry_session_id;

  int thickness_limit_request_id = 0;
  bool thickness_limit_pending = false;
  int nurbs_transform_request_id = 0;

  WorkspaceJobs jobs;

  DocumentSession* active_session();
  // A new session for a file, made active; returns its id.
  int add_session(const QString& absolute_path, const QString& title);
  // The open tab of a file, compared case-folded with links resolved.
  std::optional<int> session_for_path(const QString& path) const;

  // The live state of a freshly opened (or no) file: construction values,
  // work mode "mesh" with two empty mode states, default translation.
  void reset_live(const std::optional<QString>& path);
  // Copies the live document, work modes and formula into a session, and
  // back. The widgets' part of a session is the controllers' business.
  void store_live_into(DocumentSession& session) const;
  void restore_live_from(const DocumentSession& session);

  // Makes every report of a running safe-thickness job stale, drops a
  // pending request and asks the running job to stop.
  void cancel_thickness_limit_request();
};

}  // namespace vgr_app
