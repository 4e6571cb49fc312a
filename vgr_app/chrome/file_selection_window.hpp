#pragma once
// The small start-up window that hosts the home page while the main window
// is hidden.
#include <QWidget>

#include "vgr_app/chrome/title_bar.hpp"

namespace vgr_app {

class HomePage;
class SystemResizeHandles;

class FileSelectionWindow : public QWidget, public FramelessWindowHost {
  Q_OBJECT

public:
  explicit FileSelectionWindow(HomePage* page, QWidget* parent = nullptr);

  void toggle_maximized() override;

  HomePage* page = nullptr;
  SystemResizeHandles* resize_handles = nullptr;

signals:
  void close_requested();

protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool nativeEvent(const QByteArray& event_type, void* message, qintptr* result) override;
};

}  // namespace vgr_app
