/*
 * Builds a centred start page and turns the ways of choosing a file into two signals. The open
 * button raises open_requested, which carries no path, while a drop or a click on a recent entry
 * raises file_requested with one. The constructor must create the label and the list before it
 * calls set_recent_files, which fills the list and decides which of the two is shown.
 */
#include "vgr_app/chrome/home_page.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "vgr_app/chrome/lqx_drop_zone.hpp"
#include "vgr_app/workspace/display_file_name.hpp"

namespace vgr_app {

HomePage::HomePage(QWidget* parent) : QWidget(parent) {
  setObjectName("HomePage");
  setAttribute(Qt::WA_StyledBackground, true);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  outer->addStretch(1);

  auto* column = new QWidget(this);
  column->setMaximumWidth(720);
  // Ignoring the size hint lets the stretch factors set the width: 4 parts of 6, about two thirds
  // of the row, until the 720 maximum is reached.
  column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);
  outer->addWidget(column, 4);
  outer->addStretch(1);

  layout->addStretch(1);
  auto* heading = new QLabel("Vugra 3D", column);
  heading->setObjectName("HomeHeading");
  heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading);

  auto* description =
      new QLabel("Open a periodic LQX surface to smooth, translate, solidify, and export it.", column);
  description->setObjectName("HomeDescription");
  description->setAlignment(Qt::AlignCenter);
  description->setWordWrap(true);
  description->setStyleSheet("font-size: 14px;");
  layout->addWidget(description);
  layout->addSpacing(6);

  drop_zone = new LQXDropZone(column);
  layout->addWidget(drop_zone);
  layout->addSpacing(6);

  auto* recent_caption = new QLabel("RECENT FILES", column);
  recent_caption->setObjectName("HomeEyebrow");
  layout->addWidget(recent_caption);

  empty_recent_label = new QLabel("No recently opened files", column);
  empty_recent_label->setProperty("muted", true);
  empty_recent_label->setStyleSheet("padding: 10px 2px;");
  layout->addWidget(empty_recent_label);

  recent_list = new QListWidget(column);
  recent_list->setAlternatingRowColors(true);
  recent_list->setMaximumHeight(180);
  layout->addWidget(recent_list);
  layout->addStretch(1);

  connect(drop_zone->open_button, &QPushButton::clicked, this, &HomePage::open_requested);
  connect(drop_zone, &LQXDropZone::file_requested, this, &HomePage::file_requested);
  connect(recent_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // The visible text is only a display name, so the path comes from the item's user data.
    const QString path = item->data(Qt::UserRole).toString();
    if (!path.isEmpty()) emit file_requested(path);
  });

  // Starts in the empty state, with the list hidden and the label shown.
  set_recent_files({});
}

void HomePage::set_recent_files(const QStringList& paths) {
  recent_list->clear();
  for (const QString& path : paths) {
    if (!QFileInfo(path).isFile()) continue;
    auto* item = new QListWidgetItem(display_file_name(path), recent_list);
    item->setToolTip(path);
    item->setData(Qt::UserRole, path);
  }
  // Counts the rows added, not the paths given: three paths whose files are all gone still bring
  // up the label.
  const bool has_files = recent_list->count() > 0;
  recent_list->setVisible(has_files);
  empty_recent_label->setVisible(!has_files);
}

}  // namespace vgr_app
