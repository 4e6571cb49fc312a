#pragma once
// The dashed drop target of the home page: accepts one local ".lqx" file.
#include <QFrame>
#include <QString>

class QMimeData;
class QPushButton;

namespace vgr_app {

class LQXDropZone : public QFrame {
  Q_OBJECT

public:
  explicit LQXDropZone(QWidget* parent = nullptr);

  // The first URL of the data that is a local file with the extension
  // ".lqx" in any letter case; empty when there is none.
  static QString accepted_path(const QMimeData* data);

  QPushButton* open_button = nullptr;

signals:
  void file_requested(const QString& path);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void set_drag_active(bool active);
};

}  // namespace vgr_app
