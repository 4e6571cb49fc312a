// Opens an LQX file in the real main window, applies an N x N x N tiling
// through the translation panel once the file is smoothed, and reports the
// longest event-loop stall after the apply, when the status announced the
// preview, and how long a second frame of the same scene takes to show.
// Usage: vugra3d-tiling-probe FILE [N] [SCREENSHOT.png]   (run under xvfb-run)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/application_start.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"
#include "vgr_app/workspace/startup.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vugra3d-tiling-probe FILE [N] [SCREENSHOT.png]\n");
    return 2;
  }
  const int n = argc > 2 ? std::atoi(argv[2]) : 10;
  const QString screenshot = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString("/tmp/vugra3d-tiling-probe.png");
  vgr_app::_apply_thread_default();
  vgr_app::_install_default_surface_format();
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  QCoreApplication::setApplicationName("Vugra 3D tiling probe");
  QCoreApplication::setOrganizationName("Vugra3D probe");
  vgr_app::MainWindow window;
  vgr_app::MainWindowTestAccess access(window);
  vgr_app::WorkspaceWidgets& ui = access.ui();
  window.resize(1280, 900);
  window.show();
  window.open_path(vgr_app::absolute_file_argument(QString::fromLocal8Bit(argv[1])));

  QElapsedTimer clock;
  qint64 last_tick = -1;
  qint64 worst_gap = 0;
  bool applied = false;
  bool announced = false;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!applied) {
      // Apply once the reading job has ended and the panel is usable.
      if (access.model().jobs.pipeline.exists() || !ui.translation_panel->isEnabled()) return;
      for (const char* name : {"count_a", "count_b", "count_c"}) {
        ui.translation_panel->findChild<QSpinBox*>(name)->setValue(n);
      }
      applied = true;
      clock.start();
      last_tick = 0;
      ui.translation_panel->findChild<QPushButton*>("apply_button")->click();
      return;
    }
    const qint64 now = clock.elapsed();
    worst_gap = std::max(worst_gap, now - last_tick);
    last_tick = now;
    if (announced || !ui.status_label->text().startsWith("Translation preview updated")) return;
    announced = true;
    std::printf("status \"%s\" after %.3f s\n", qPrintable(ui.status_label->text()), static_cast<double>(now) / 1000.0);
    QTimer::singleShot(200, [&] {
      QElapsedTimer second;
      second.start();
      ui.view->render();
      ui.view->when_shown(&window, [&, second] {
        std::printf("second frame of the same scene shown after %.3f s\n",
                    static_cast<double>(second.elapsed()) / 1000.0);
        probe.stop();
        std::printf("longest event-loop stall after the apply: %lld ms\n", static_cast<long long>(worst_gap));
        window.grab().save(screenshot);
        app.quit();
      });
    });
  });
  probe.start();
  return app.exec();
}
