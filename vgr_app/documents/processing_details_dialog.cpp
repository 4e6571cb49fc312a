/*
 * Builds a fixed set of widgets around a finished report string: a title, a read-only text view
 * and a button row. The report is taken once at construction, so later changes to the model do not
 * reach an open dialog.
 */
#include "vgr_app/documents/processing_details_dialog.hpp"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "vgr_app/chrome/icons.hpp"

namespace vgr_app {

ProcessingDetailsDialog::ProcessingDetailsDialog(const QString& model_name, const QString& report, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Processing details");
  setModal(true);
  resize(520, 480);
  setMinimumSize(420, 340);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);

  auto* title = new QLabel(model_name.isEmpty() ? QString("Current surface") : model_name, this);
  title->setObjectName("ProcessingDetailsTitle");
  title->setTextInteractionFlags(Qt::TextSelectableByMouse);
  title->setStyleSheet("font-size: 14px; font-weight: 600;");
  layout->addWidget(title);

  report_view_ = new QPlainTextEdit(this);
  report_view_->setObjectName("ProcessingReport");
  report_view_->setReadOnly(true);
  // Unwrapped lines and a fixed-width font keep each report entry on one row; long rows scroll
  // sideways.
  report_view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  report_view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  report_view_->setPlainText(report);
  layout->addWidget(report_view_, 1);

  auto* buttons = new QHBoxLayout();
  copy_button_ = new QPushButton(ui_icon("copy"), "Copy report", this);
  // A push button in a dialog is auto-default otherwise, so Enter could trigger the copy.
  copy_button_->setAutoDefault(false);
  // The whole report, not what happens to be selected.
  connect(copy_button_, &QPushButton::clicked, this, [report] { QGuiApplication::clipboard()->setText(report); });
  buttons->addWidget(copy_button_);
  buttons->addStretch(1);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The standard Close button has the reject role, so a click arrives as rejected, not accepted.
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  buttons->addWidget(close);
  layout->addLayout(buttons);
}

}  // namespace vgr_app
