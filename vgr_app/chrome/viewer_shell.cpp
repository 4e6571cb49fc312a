/*
 * Holds a render widget in a rounded, clipped panel and lets that panel move between a workspace
 * and a separate window. While the window has the panel, both the placeholder's button and a
 * user's close only emit attach_requested; moving the panel back is left to the receiver. That
 * receiver should call release_panel before the window is destroyed, because a central widget is
 * deleted with its window.
 */
#include "vgr_app/chrome/viewer_shell.hpp"

#include <QCloseEvent>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

namespace vgr_app {

RoundedViewerPanel::RoundedViewerPanel(QWidget* viewer_widget, QWidget* parent)
    : QFrame(parent), viewer(viewer_widget) {
  setObjectName("RoundedViewerPanel");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("QFrame#RoundedViewerPanel { background: #161616; border-radius: 8px; }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Adding the viewer to the layout makes the panel its parent and owner; a null viewer leaves an
  // empty panel.
  if (viewer != nullptr) layout->addWidget(viewer);
}

void RoundedViewerPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The native render window ignores the style's radius: clip it.
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), RADIUS, RADIUS);
  // A mask is a fixed shape that does not follow the widget's size, so it is rebuilt on each
  // resize.
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

DetachedViewerPlaceholder::DetachedViewerPlaceholder(QWidget* parent) : QFrame(parent) {
  setObjectName("DetachedViewerPlaceholder");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(
      "QFrame#DetachedViewerPlaceholder { border: 1px dashed #6D6D6D; border-radius: 8px; "
      "background: #2A2A2A; }");
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  auto* label = new QLabel("Visualizer is open in a separate window", this);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet("font-size: 16px; font-weight: 600;");
  layout->addWidget(label);
  layout->addSpacing(10);
  auto* button = new QPushButton("Attach visualizer", this);
  button->setMinimumWidth(160);
  layout->addWidget(button, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  connect(button, &QPushButton::clicked, this, &DetachedViewerPlaceholder::attach_requested);
}

DetachedViewerWindow::DetachedViewerWindow(RoundedViewerPanel* panel, QWidget* parent)
    : QMainWindow(parent), panel_(panel) {
  setWindowTitle("Vugra 3D — Visualizer");
  resize(980, 720);
  setCentralWidget(panel_);
}

RoundedViewerPanel* DetachedViewerWindow::release_panel() {
  RoundedViewerPanel* panel = panel_;
  // Reparenting to null makes the panel a hidden top-level widget owned by the caller, who must
  // place and show it again. A second call returns null.
  if (panel != nullptr && centralWidget() == panel) {
    takeCentralWidget();
    panel->setParent(nullptr);
  }
  panel_ = nullptr;
  return panel;
}

void DetachedViewerWindow::close_permanently() {
  // Set before close(), which delivers closeEvent synchronously and would otherwise be refused
  // there.
  allow_close_ = true;
  close();
}

void DetachedViewerWindow::closeEvent(QCloseEvent* event) {
  if (allow_close_) {
    event->accept();
    return;
  }
  event->ignore();
  emit attach_requested();
}

}  // namespace vgr_app
