/*
 * Runs the background search for the largest safe thickness and spreads its answer over the
 * settings of all work modes. Each request gets a new number in the model, and signals carrying an
 * older number are ignored. One job runs at a time: a request made meanwhile interrupts it and
 * stays pending until _thickness_limit_completed starts it. An accepted answer goes to the panel
 * first, then to the mode states, then into the session.
 */
#include "vgr_app/workspace/thickness_limit_controller.hpp"

#include <QLabel>
#include <QTimer>

#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/workspace/session_controller.hpp"
#include "vgr_app/workspace/work_mode_controller.hpp"
#include "vgr_app/workspace/workspace_frame.hpp"
#include "vgr_app/workspace/workspace_model.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"

namespace vgr_app {

namespace {

FractionalBound _bound(const vgr_v2::Point& point) { return {point[0], point[1], point[2]}; }

}  // namespace

ThicknessLimitController::ThicknessLimitController(WorkspaceModel& model, WorkspaceWidgets& widgets,
                                                   WorkspaceFrame& frame, SessionController& sessions,
                                                   WorkModeController& work_modes, QObject* parent)
    : QObject(parent), model_(model), ui_(widgets), frame_(frame), sessions_(sessions), work_modes_(work_modes) {
  connect(ui_.thickness_panel, &ThicknessPanel::cancel_limit_requested, this,
          &ThicknessLimitController::_cancel_thickness_limit_from_ui);
  connect(ui_.thickness_panel, &ThicknessPanel::recalculate_limit_requested, this,
          &ThicknessLimitController::_request_thickness_limit);
}

void ThicknessLimitController::_request_thickness_limit() {
  const LiveDocumentState& live = model_.live;
  if (!live.smoothed_display_mesh || !live.current_cell_matrix || !live.surface) return;
  // The number rises even while a job is running, which outdates that job at once. If job 4 is
  // running, the request becomes 5 and whatever 4 still reports fails the comparison in the
  // handlers.
  ++model_.thickness_limit_request_id;
  model_.thickness_limit_pending = true;
  ui_.thickness_panel->set_limit_calculating();
  if (QThread* thread = model_.jobs.thickness_limit.thread(); thread != nullptr) {
    // The pending request starts once that job has ended.
    thread->requestInterruption();
    return;
  }
  _start_thickness_limit_request();
}

// Tests the inputs again because it may run from a timer, by which time the mesh or the cell may
// have gone or another job may have started.
void ThicknessLimitController::_start_thickness_limit_request() {
  const LiveDocumentState& live = model_.live;
  if (!model_.thickness_limit_pending || !live.smoothed_display_mesh || !live.current_cell_matrix ||
      model_.jobs.thickness_limit.exists()) {
    return;
  }
  // Cleared before the start, so that the end of this job does not launch the same request again.
  // A request made during the run sets it anew.
  model_.thickness_limit_pending = false;
  const int request_id = model_.thickness_limit_request_id;
  // The limit belongs to the surface and the cell, not to the tiling: the
  // search always runs on the single reference cell.
  const TranslationState reference;
  const auto [lower, upper] = reference.fractional_bounds();
  auto* worker = new ThicknessLimitWorker(request_id, live.smoothed_display_mesh, reference.fractional_origins(),
                                          *live.current_cell_matrix, _bound(lower), _bound(upper));
  model_.jobs.thickness_limit.start<ThicknessLimitWorker>(
      frame_.frame_widget(), worker,
      [this](ThicknessLimitWorker* job) {
        connect(job, &ThicknessLimitWorker::progress, this, &ThicknessLimitController::_thickness_limit_progress);
        connect(job, &ThicknessLimitWorker::evaluated, this, &ThicknessLimitController::_thickness_limit_finished);
        connect(job, &ThicknessLimitWorker::failed, this, &ThicknessLimitController::_thickness_limit_failed);
      },
      [this] { _thickness_limit_completed(); });
}

void ThicknessLimitController::_cancel_thickness_limit_request() { model_.cancel_thickness_limit_request(); }

// The model withdraws the request; the panel and the status then show it, and the session is
// captured last so that it records the cancelled state.
void ThicknessLimitController::_cancel_thickness_limit_from_ui() {
  _cancel_thickness_limit_request();
  ui_.thickness_panel->set_limit_cancelled();
  ui_.status_label->setText("Safe-thickness calculation cancelled");
  sessions_._capture_active_session();
}

void ThicknessLimitController::_thickness_limit_progress(int request_id, int value) {
  if (request_id != model_.thickness_limit_request_id) return;
  // The number is compared again when the value is shown, since a newer request may have been made
  // after it was posted.
  pending_progress_.post(this, value, [this, request_id](int latest) {
    if (request_id == model_.thickness_limit_request_id) ui_.thickness_panel->set_limit_progress(latest);
  });
}

void ThicknessLimitController::_thickness_limit_finished(int request_id, const ThicknessLimitAnswerPtr& answer) {
  if (request_id != model_.thickness_limit_request_id || !answer) return;
  pending_progress_.reset();
  // An answer without a maximum is still a valid result. The reason is passed on only if the
  // record holds it as a string; otherwise the panel gets an empty optional.
  if (!answer->maximum_safe_mm) {
    const vgr_v2::Record& info = answer->info;
    std::optional<std::string> reason;
    if (info.is_object() && info.contains("reason") && info["reason"].is_string()) {
      reason = info["reason"].get<std::string>();
    }
    ui_.thickness_panel->set_limit_unavailable(reason);
  } else {
    ui_.thickness_panel->set_maximum_safe_thickness(answer->maximum_safe_mm);
  }
  _synchronize_safe_thickness_states();
  sessions_._capture_active_session();
}

void ThicknessLimitController::_thickness_limit_failed(int request_id, const QString& message) {
  if (request_id != model_.thickness_limit_request_id) return;
  pending_progress_.reset();
  ui_.thickness_panel->set_limit_unavailable(message.toStdString());
  _synchronize_safe_thickness_states();
  sessions_._capture_active_session();
}

void ThicknessLimitController::_thickness_limit_completed() {
  if (model_.thickness_limit_pending) {
    // The zero timer lets the handling of the finished job return to the event loop first. The
    // next start refuses to run while the slot is still occupied.
    QTimer::singleShot(0, this, &ThicknessLimitController::_start_thickness_limit_request);
  }
}

// Reads the limit from the panel, so the panel must have been updated before this call. Limit
// value, status and reason are copied to every mode, while method and inversion remain each mode's
// own.
void ThicknessLimitController::_synchronize_safe_thickness_states() {
  const ThicknessState current = ui_.thickness_panel->state();
  work_modes_._store_current_work_mode_state();
  for (auto& [key, mode] : model_.mode_states) {
    ThicknessState settings = mode.thickness_state ? *mode.thickness_state : current;
    // A mode without settings begins as a copy of the current ones, but with its own default
    // method and no inversion.
    if (!mode.thickness_state) {
      settings.method = default_solid_method(key);
      settings.inversion = false;
    }
    settings.maximum_safe_mm = current.maximum_safe_mm;
    settings.limit_status = current.limit_status;
    settings.limit_reason = current.limit_reason;
    // The thickness follows the panel only where it is still the automatic default. A mode set to
    // 0.4 mm by hand keeps 0.4 and receives just the new limit.
    if (settings.automatic_default) {
      settings.thickness_mm = current.thickness_mm;
      settings.unrestricted_thickness_mm = current.unrestricted_thickness_mm;
    }
    // A new object replaces the shared one, so any other holder of the old pointer keeps the
    // values it had.
    mode.thickness_state = std::make_shared<const ThicknessState>(settings);
  }
}

}  // namespace vgr_app
