#pragma once
// The page shown when no document is open: heading, drop zone and the list
// of recently opened files.
#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;

namespace vgr_app {

class LQXDropZone;

class HomePage : public QWidget {
  Q_OBJECT

public:
  explicit HomePage(QWidget* parent = nullptr);

  // Lists the paths that name existing files, in the given order; the
  // "No recently opened files" label replaces an empty list.
  void set_recent_files(const QStringList& paths);

  LQXDropZone* drop_zone = nullptr;
  QLabel* empty_recent_label = nullptr;
  QListWidget* recent_list = nullptr;

signals:
  void open_requested();
  void file_requested(const QString& path);
};

}  // namespace vgr_app
