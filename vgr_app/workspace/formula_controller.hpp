#pragma once
// The formula commands of the workspace: fitting the periodic Fourier formula
// of the shown surface on a worker, showing the result in the formula panel,
// exporting it as a Wolfram Language file, and discarding it when the
// geometry it was fitted to changes.
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <functional>

#include "vgr_app/formula/fourier_formula.hpp"

namespace vgr_app {

struct WorkspaceModel;
struct WorkspaceWidgets;
class SessionController;
class WorkspaceFrame;

// The dialogs the commands open; tests replace them.
struct FormulaDialogs {
  // Returns the chosen path, or empty when cancelled.
  std::function<QString(QWidget* owner, const QString& title, const QString& suggested, const QString& filter)>
      save_file;
  // Returns the button pressed.
  std::function<QMessageBox::StandardButton(QWidget* owner, const QString& title, const QString& text)>
      ask_poor_fit;
};
FormulaDialogs standard_formula_dialogs();

class FormulaController : public QObject {
  Q_OBJECT

 public:
  FormulaController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                    SessionController& sessions, QObject* parent = nullptr);

  // The panel's fit request: only while not busy, with a smoothed surface.
  void _fit_formula(const FourierFormulaSettings& settings);
  void _formula_progress(int value);
  void _formula_finished(const FormulaModelPtr& model);
  void _formula_failed(const QString& message, const QString& details);
  void _formula_completed();
  // "Export .wl…": written at once on the GUI thread.
  void _export_formula();
  // Forgets the fitted model; the panel shows `message`.
  void _invalidate_formula(const QString& message = QStringLiteral("Fit required"));

  FormulaDialogs dialogs = standard_formula_dialogs();

 signals:
  // The formula job has ended; the window gives the document controls back.
  void job_ended();

 private:
  WorkspaceModel& model_;
  WorkspaceWidgets& ui_;
  WorkspaceFrame& frame_;
  SessionController& sessions_;
};

// Forgets the fitted model of the live document; the formula panel shows
// `message` ("Not fitted", "Translation changed — fit again", ...).
void discard_formula(WorkspaceModel& model, WorkspaceWidgets& widgets, const QString& message);

// The question before exporting a poor fit.
QString poor_fit_question(const FourierFormulaModel& model);

}  // namespace vgr_app
