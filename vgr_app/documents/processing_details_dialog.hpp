#pragma once
// The modal dialog that shows one processing report and copies it.
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace vgr_app {

class ProcessingDetailsDialog : public QDialog {
  Q_OBJECT

 public:
  // An empty model name is shown as "Current surface".
  ProcessingDetailsDialog(const QString& model_name, const QString& report, QWidget* parent = nullptr);

  QPlainTextEdit* report_view() const { return report_view_; }
  QPushButton* copy_button() const { return copy_button_; }

 private:
  QPlainTextEdit* report_view_;
  QPushButton* copy_button_;
};

}  // namespace vgr_app
