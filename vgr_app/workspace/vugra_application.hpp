#pragma once
// The application object: QApplication with a last-resort guard. The window's
// handlers report their own failures; an exception that still escapes an
// event handler is caught here, written to standard error and shown in an
// error box on the next turn, instead of ending the process.
#include <QApplication>

namespace vgr_app {

class VugraApplication : public QApplication {
  Q_OBJECT

 public:
  VugraApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void _report_escaped_failure(const std::exception_ptr& failure);

  bool reporting_ = false;
};

}  // namespace vgr_app
