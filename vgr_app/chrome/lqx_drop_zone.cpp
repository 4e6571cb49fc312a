/*
 * Takes drags that carry a matching local file and reports its path through file_requested.
 * Entering and dropping both ask accepted_path, so a drag is highlighted only if its data would
 * also be taken on release. The highlight lives in the dynamic property dragActive, which the
 * style sheet reads and set_drag_active switches. The open button is created here, but its clicks
 * are left for the owner to connect.
 */
#include "vgr_app/chrome/lqx_drop_zone.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "vgr_app/chrome/icons.hpp"

namespace vgr_app {
namespace {

const char* const DROP_ZONE_STYLE = R"(
QFrame#LQXDropZone {
  border: 1px dashed #6D6D6D; border-radius: 14px; background: rgba(255, 255, 255, 6);
}
QFrame#LQXDropZone[dragActive="true"] {
  border: 2px dashed #FFC107; background: rgba(255, 193, 7, 20);
}
QLabel#DropZoneTitle { font-size: 19px; font-weight: 700; }
)";

}  // namespace

LQXDropZone::LQXDropZone(QWidget* parent) : QFrame(parent) {
  setObjectName("LQXDropZone");
  setAcceptDrops(true);
  setMinimumHeight(150);
  setProperty("dragActive", false);
  setStyleSheet(DROP_ZONE_STYLE);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->addStretch(1);

  auto* title = new QLabel("Drop a LQX file here", this);
  title->setObjectName("DropZoneTitle");
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);

  auto* subtitle = new QLabel("or select a file from your computer", this);
  subtitle->setAlignment(Qt::AlignCenter);
  subtitle->setProperty("muted", true);
  layout->addWidget(subtitle);
  layout->addSpacing(12);

  open_button = new QPushButton(ui_icon("open_primary"), "Open LQX file…", this);
  open_button->setProperty("primary", true);
  open_button->setMinimumWidth(170);
  open_button->setMinimumHeight(36);
  layout->addWidget(open_button, 0, Qt::AlignHCenter);
  layout->addStretch(1);
}

// Judges by name alone, without looking at the disk. Given a web link, notes.txt, Part.LQX and
// b.lqx, it skips the first two and returns the path of Part.LQX.
QString LQXDropZone::accepted_path(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    // A name that is only ".lqx" is a hidden file without an extension.
    const QString name = QFileInfo(path).fileName();
    if (name.size() > 4 && name.endsWith(".lqx", Qt::CaseInsensitive)) return path;
  }
  return {};
}

void LQXDropZone::set_drag_active(bool active) {
  setProperty("dragActive", active);
  // Qt does not re-evaluate property selectors when a property changes, so the style is removed
  // and applied again to pick the other border.
  style()->unpolish(this);
  style()->polish(this);
  update();
}

void LQXDropZone::dragEnterEvent(QDragEnterEvent* event) {
  if (accepted_path(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  set_drag_active(true);
}

void LQXDropZone::dragLeaveEvent(QDragLeaveEvent* event) {
  set_drag_active(false);
  QFrame::dragLeaveEvent(event);
}

void LQXDropZone::dropEvent(QDropEvent* event) {
  // Comes before either exit, since a drop ends the drag without a leave event and the highlight
  // would otherwise stay.
  set_drag_active(false);
  const QString path = accepted_path(event->mimeData());
  if (path.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit file_requested(path);
}

}  // namespace vgr_app
