#pragma once
// The window's message boxes and the guard that turns a failure inside a
// slot or an event handler into one, so no exception reaches Qt's event loop.
#include <QMessageBox>
#include <QString>
#include <exception>
#include <functional>

namespace vgr_app {

// A modal message box; `details` become its detailed text.
void show_message(QMessageBox::Icon icon, QWidget* owner, const QString& title, const QString& text,
                  const QString& details = {});

// The message and the trace text of a failure, as a worker reports them.
struct FailureText {
  QString message;
  QString trace;
};
FailureText failure_text(const std::exception_ptr& failure, const std::string& job, const std::string& step);

// Runs `work`; any exception becomes `on_failure(message, trace)` instead of
// leaving the caller. An `Interrupted` stop is swallowed. Returns whether
// `work` ran to its end.
bool run_guarded(const std::string& job, const std::function<void()>& work,
                 const std::function<void(const QString& message, const QString& trace)>& on_failure);

}  // namespace vgr_app
