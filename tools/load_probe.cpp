// Opens an LQX file in the real main window and measures how long the event
// loop was kept from running while the file was read and smoothed: a 5 ms
// timer records the largest gap between its ticks. Saves screenshots of the
// window while smoothing and after, and prints the progress values seen.
// Usage: vugra3d-load-probe FILE [OUTPUT_DIRECTORY]   (run under xvfb-run)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>
#include <QStackedWidget>
#include <QDockWidget>
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/document_tabs.hpp"
#include <algorithm>
#include <cstdio>
#include <vector>

#include "vgr_app/workspace/application_start.hpp"
#include "vgr_app/workspace/main_window.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vugra3d-load-probe FILE [OUTPUT_DIRECTORY]\n");
    return 2;
  }
  const QString output = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString("/tmp/vugra3d-load-probe");
  QDir().mkpath(output);
  vgr_app::_install_default_surface_format();
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  QCoreApplication::setApplicationName("Vugra 3D load probe");
  QCoreApplication::setOrganizationName("Vugra3D probe");

  vgr_app::MainWindow window;
  window.resize(1280, 900);
  window.show();
  const QString path = vgr_app::absolute_file_argument(QString::fromLocal8Bit(argv[1]));

  QElapsedTimer clock;
  qint64 last_tick = -1;
  qint64 worst_gap = 0;
  qint64 worst_at = 0;
  std::vector<int> progress_seen;
  bool started = false;
  bool mid_shot = false;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (last_tick >= 0 && now - last_tick > worst_gap) {
      worst_gap = now - last_tick;
      worst_at = now;
    }
    last_tick = now;
    const int value = window.progress_bar->value();
    if (window.progress_bar->isVisible() && (progress_seen.empty() || progress_seen.back() != value)) {
      progress_seen.push_back(value);
    }
    if (!mid_shot && window.progress_bar->isVisible() && value >= 40) {
      mid_shot = true;
      window.grab().save(output + "/smoothing.png");
      std::printf("while smoothing: %s\n", qPrintable(window.status_label->text()));
    }
    if (started && !window._pipeline_job.exists()) {
      probe.stop();
      // Let the last render land before the final picture.
      QTimer::singleShot(300, [&] {
        window.grab().save(output + "/smoothed.png");
        std::printf("final status: %s\n", qPrintable(window.status_label->text()));
        for (QWidget* w : {static_cast<QWidget*>(window.central_stack), window.workspace_host, static_cast<QWidget*>(window.workspace_window), static_cast<QWidget*>(window.view), static_cast<QWidget*>(window.details_dock), static_cast<QWidget*>(window.document_tabs)})
          std::printf("%s visible=%d geom=%d,%d %dx%d\n", w->metaObject()->className(), w->isVisible(), w->x(), w->y(), w->width(), w->height());
        application.quit();
      });
    }
  });
  QTimer::singleShot(0, &window, [&] {
    clock.start();
    probe.start();
    window.open_path(path);
    started = true;
  });
  const int status = application.exec();
  std::printf("load time: %.3f s\n", static_cast<double>(clock.elapsed()) / 1000.0);
  std::printf("longest event-loop stall: %lld ms (at %.3f s)\n", static_cast<long long>(worst_gap),
              static_cast<double>(worst_at) / 1000.0);
  std::printf("progress values seen (%zu):", progress_seen.size());
  for (const int value : progress_seen) std::printf(" %d", value);
  std::printf("\nscreenshots in %s\n", qPrintable(output));
  return status;
}
