#pragma once
// The file tabs above the 3D view, like a browser's: one tab per open file
// with its session id as data, a close button per tab and a button that opens
// another file.
#include <QFrame>
#include <QList>
#include <QString>
#include <optional>

class QTabBar;
class QToolButton;

namespace vgr_app {

class DocumentTabStrip : public QFrame {
  Q_OBJECT

 public:
  explicit DocumentTabStrip(QWidget* parent = nullptr);

  // Appends a tab without emitting `current_session_changed`; its index.
  int add_session(int session_id, const QString& title, const QString& tooltip);
  // The id of the tab at `index`; none outside the tabs or without data.
  std::optional<int> session_id(int index) const;
  int index_for_session(int session_id) const;
  void set_current_session(int session_id);
  void remove_session(int session_id);
  // The ids in their present order on screen.
  QList<int> session_ids() const;

  QTabBar* tab_bar = nullptr;
  QToolButton* new_button = nullptr;

 signals:
  void current_session_changed(std::optional<int> session_id);
  void close_session_requested(int session_id);
  void new_document_requested();

 private:
  void _close_clicked(QToolButton* button);
};

}  // namespace vgr_app
