/*
 * Moves document state between the live fields and the per-tab sessions, and answers questions
 * about tabs and jobs. Controllers store the live state into the session being left and restore
 * another; the large results are shared by pointer, so the mode states copy cheaply. Both work
 * modes must keep an entry in mode_states, because some readers use at(), which throws without
 * one.
 */
#include "vgr_app/workspace/workspace_model.hpp"

#include "vgr_app/workspace/file_paths.hpp"

namespace vgr_app {

bool WorkspaceJobs::is_busy() const {
  return pipeline.is_running() || display_geometry.is_running() || export_job.is_running() || thickness.is_running() ||
         formula.is_running();
}

// Also true when nothing runs, so it tells something only together with is_busy().
bool WorkspaceJobs::only_cancellable_jobs_busy() const {
  return !export_job.is_running() && !thickness.is_running() && !formula.is_running();
}

DocumentSession* WorkspaceModel::active_session() {
  // An id whose session has been erased gives null, like no id at all.
  if (!active_session_id) return nullptr;
  const auto found = sessions.find(*active_session_id);
  return found == sessions.end() ? nullptr : &found->second;
}

int WorkspaceModel::add_session(const QString& absolute_path, const QString& title) {
  const int id = next_session_id++;
  sessions.emplace(id, DocumentSession(id, absolute_path, title));
  active_session_id = id;
  return id;
}

std::optional<int> WorkspaceModel::session_for_path(const QString& path) const {
  const QString folded = resolved_path(path).toCaseFolded();
  // Ids ascend in the map, so the tab opened first wins if two match.
  for (const auto& [id, session] : sessions) {
    if (resolved_path(session.source_path).toCaseFolded() == folded) return id;
  }
  return std::nullopt;
}

void WorkspaceModel::reset_live(const std::optional<QString>& path) {
  source_path = path;
  live = LiveDocumentState{};
  work_mode = MESH_WORK_MODE;
  mode_states = {{MESH_WORK_MODE, {}}, {NURBS_WORK_MODE, {}}};
  formula_model.reset();
}

void WorkspaceModel::store_live_into(DocumentSession& session) const {
  session.work_mode = work_mode;
  session.mesh_mode_state = mode_states.at(MESH_WORK_MODE);
  session.nurbs_mode_state = mode_states.at(NURBS_WORK_MODE);
  if (source_path) session.source_path = *source_path;
  session.document_state = live;
  // Without a loaded surface the session keeps the formula it already had.
  if (live.surface != nullptr) session.formula_model = formula_model;
}

void WorkspaceModel::restore_live_from(const DocumentSession& session) {
  source_path = session.source_path;
  live = session.document_state;
  // Any stored mode other than "nurbs" falls back to mesh, so current_mode() finds an entry.
  work_mode = session.work_mode == NURBS_WORK_MODE ? NURBS_WORK_MODE : MESH_WORK_MODE;
  mode_states = {{MESH_WORK_MODE, session.mesh_mode_state}, {NURBS_WORK_MODE, session.nurbs_mode_state}};
  formula_model = session.formula_model;
}

void WorkspaceModel::cancel_thickness_limit_request() {
  // A higher number makes every report of the running job stale.
  ++thickness_limit_request_id;
  thickness_limit_pending = false;
  // The request only sets a flag that the job has to poll; nothing waits here for the thread to
  // end.
  if (QThread* thread = jobs.thickness_limit.thread(); thread != nullptr && thread->isRunning()) {
    thread->requestInterruption();
  }
}

}  // namespace vgr_app
