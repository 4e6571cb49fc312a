// Opens an LQX file in the real main window and measures how long the event
// loop was kept from running while the file was read and smoothed: a 5 ms
// timer records the largest gap between its ticks. Saves screenshots of the
// window while smoothing and after, and prints the progress values seen.
// Usage: vugra3d-load-probe FILE [OUTPUT_DIRECTORY]   (run under xvfb-run)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "vgr_app/workspace/application_start.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"
#include "vgr_app/workspace/startup.hpp"

namespace {

// Times every event delivered to a top-level receiver and keeps the longest
// one, apart for painting (window and 3D view repaints) and for all else
// (the program's own handlers).
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0) return QApplication::notify(receiver, event);
    ++depth_;
    const auto type = event->type();
    const QString name = QString(receiver->metaObject()->className());
    QElapsedTimer timer;
    timer.start();
    const bool result = QApplication::notify(receiver, event);
    const qint64 ms = timer.elapsed();
    --depth_;
    const bool painting = type == QEvent::Paint || type == QEvent::UpdateRequest || type == QEvent::UpdateLater ||
                          type == QEvent::Expose || type == QEvent::PlatformSurface;
    Longest& longest = painting ? longest_painting : longest_other;
    if (!recording) {
    } else if (excluded) {
      excluded = false;
    } else if (ms > longest.ms) {
      longest = {ms, static_cast<int>(type), name};
    }
    return result;
  }

  struct Longest {
    qint64 ms = 0;
    int type = 0;
    QString receiver;
  };
  Longest longest_painting;
  Longest longest_other;
  bool recording = false;  // from the start of the load
  bool excluded = false;  // the event now delivered takes the probe's own screenshot

 private:
  int depth_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vugra3d-load-probe FILE [OUTPUT_DIRECTORY]\n");
    return 2;
  }
  const QString output = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString("/tmp/vugra3d-load-probe");
  QDir().mkpath(output);
  // The program's own process defaults.
  vgr_app::_apply_thread_default();
  vgr_app::_install_default_surface_format();
  int qt_argc = 1;
  TimedApplication application(qt_argc, argv);
  QCoreApplication::setApplicationName("Vugra 3D load probe");
  QCoreApplication::setOrganizationName("Vugra3D probe");

  vgr_app::MainWindow window;
  vgr_app::MainWindowTestAccess access(window);
  vgr_app::WorkspaceWidgets& ui = access.ui();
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
    const int value = ui.progress_bar->value();
    if (ui.progress_bar->isVisible() && (progress_seen.empty() || progress_seen.back() != value)) {
      progress_seen.push_back(value);
    }
    if (!mid_shot && ui.progress_bar->isVisible() && value >= 40) {
      mid_shot = true;
      application.excluded = true;
      window.grab().save(output + "/smoothing.png");
      std::printf("while smoothing: %s\n", qPrintable(ui.status_label->text()));
      // The picture itself is not the program's stall.
      last_tick = clock.elapsed();
    }
    if (started && !access.model().jobs.pipeline.exists()) {
      probe.stop();
      application.recording = false;
      // Let the last render land before the final picture.
      QTimer::singleShot(300, [&] {
        window.grab().save(output + "/smoothed.png");
        std::printf("final status: %s\n", qPrintable(ui.status_label->text()));
        application.quit();
      });
    }
  });
  QTimer::singleShot(0, &window, [&] {
    clock.start();
    probe.start();
    application.recording = true;
    window.open_path(path);
    started = true;
  });
  const int status = application.exec();
  std::printf("load time: %.3f s\n", static_cast<double>(clock.elapsed()) / 1000.0);
  std::printf("longest event-loop stall: %lld ms (at %.3f s)\n", static_cast<long long>(worst_gap),
              static_cast<double>(worst_at) / 1000.0);
  std::printf("longest single event: painting %lld ms (type %d to %s), other %lld ms (type %d to %s)\n",
              static_cast<long long>(application.longest_painting.ms), application.longest_painting.type,
              qPrintable(application.longest_painting.receiver), static_cast<long long>(application.longest_other.ms),
              application.longest_other.type, qPrintable(application.longest_other.receiver));
  std::printf("progress values seen (%zu):", progress_seen.size());
  for (const int value : progress_seen) std::printf(" %d", value);
  std::printf("\nscreenshots in %s\n", qPrintable(output));
  return status;
}
