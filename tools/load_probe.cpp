// Opens an LQX file in the real main window and measures how long the event
// loop was kept from running while the file was read and smoothed, while the
// safe thickness was searched, and while a Mesh Solidification (inverted) and
// a Faceted Solid were generated: a 5 ms timer records the largest gap
// between its ticks, per phase. Saves screenshots of the window while
// smoothing and after each solid, and prints the progress values seen.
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

#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/workspace/application_start.hpp"
#include "vgr_app/workspace/main_window.hpp"
#include "vgr_app/workspace/main_window_test_access.hpp"
#include "vgr_app/workspace/startup.hpp"

namespace {

// Times every event delivered to a top-level receiver and keeps the longest
// one, apart for painting (window repaints and the 3D view's frame renders)
// and for all else (the program's own handlers).
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0) return QApplication::notify(receiver, event);
    ++depth_;
    const auto type = event->type();
    // Read before delivery: a single-shot timer deletes itself on its event.
    QString name = QString(receiver->metaObject()->className());
    const QString object_name = receiver->objectName();
    if (!object_name.isEmpty()) name += " " + object_name;
    QElapsedTimer timer;
    timer.start();
    const bool result = QApplication::notify(receiver, event);
    const qint64 ms = timer.elapsed();
    --depth_;
    // The 3D view renders its frames from a timer of its own.
    const bool painting = type == QEvent::Paint || type == QEvent::UpdateRequest || type == QEvent::UpdateLater ||
                          type == QEvent::Expose || type == QEvent::PlatformSurface ||
                          (type == QEvent::Timer && object_name == "VtkRenderTimer");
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
  // The phases measured one after the other: reading and smoothing, the
  // safe-thickness search that follows, then the solid jobs of both mesh
  // methods (the first one inverted, so that its parts are prepared too).
  enum class Phase { load, limit, mesh_solid, faceted_solid, done };
  Phase phase = Phase::load;
  qint64 phase_start = 0;
  vgr_app::WorkspaceModel& model = access.model();
  const auto report_phase = [&](const char* name) {
    std::printf("%s: %.3f s; longest event-loop stall %lld ms (at %.3f s); longest single event: painting %lld ms "
                "(type %d to %s), other %lld ms (type %d to %s)\n",
                name, static_cast<double>(clock.elapsed() - phase_start) / 1000.0, static_cast<long long>(worst_gap),
                static_cast<double>(worst_at) / 1000.0, static_cast<long long>(application.longest_painting.ms),
                application.longest_painting.type, qPrintable(application.longest_painting.receiver),
                static_cast<long long>(application.longest_other.ms), application.longest_other.type,
                qPrintable(application.longest_other.receiver));
    worst_gap = 0;
    application.longest_painting = {};
    application.longest_other = {};
    phase_start = clock.elapsed();
  };
  const auto start_solid = [&](const char* method, bool inversion) {
    vgr_app::ThicknessState state = ui.thickness_panel->state();
    state.method = method;
    state.inversion = inversion;
    access.solids()._generate_thickness(state);
  };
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
    if (phase == Phase::load && ui.progress_bar->isVisible() &&
        (progress_seen.empty() || progress_seen.back() != value)) {
      progress_seen.push_back(value);
    }
    if (phase == Phase::load && !mid_shot && ui.progress_bar->isVisible() && value >= 40) {
      mid_shot = true;
      application.excluded = true;
      window.grab().save(output + "/smoothing.png");
      std::printf("while smoothing: %s\n", qPrintable(ui.status_label->text()));
      // The picture itself is not the program's stall.
      last_tick = clock.elapsed();
    }
    if (!started) return;
    switch (phase) {
      case Phase::load:
        if (model.jobs.pipeline.exists()) return;
        report_phase("reading and smoothing");
        std::printf("status: %s\n", qPrintable(ui.status_label->text()));
        application.excluded = true;
        window.grab().save(output + "/smoothed.png");
        last_tick = clock.elapsed();
        phase = Phase::limit;
        return;
      case Phase::limit:
        if (model.jobs.thickness_limit.exists() || model.thickness_limit_pending) return;
        report_phase("safe-thickness search");
        std::printf("limit: %s\n", vgr_app::_display_length(ui.thickness_panel->maximum_safe_mm().value_or(0.0), "mm").c_str());
        phase = Phase::mesh_solid;
        start_solid("mesh", true);
        return;
      case Phase::mesh_solid:
        if (model.jobs.thickness.exists()) return;
        report_phase("Mesh Solidification with inversion");
        std::printf("status: %s\n", qPrintable(ui.status_label->text()));
        application.excluded = true;
        window.grab().save(output + "/mesh_solid.png");
        last_tick = clock.elapsed();
        phase = Phase::faceted_solid;
        start_solid("faceted", false);
        return;
      case Phase::faceted_solid:
        if (model.jobs.thickness.exists()) return;
        report_phase("Faceted Solid");
        std::printf("status: %s\n", qPrintable(ui.status_label->text()));
        phase = Phase::done;
        probe.stop();
        application.recording = false;
        // Let the last render land before the final picture.
        QTimer::singleShot(300, [&] {
          window.grab().save(output + "/faceted_solid.png");
          application.quit();
        });
        return;
      case Phase::done:
        return;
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
  std::printf("total time: %.3f s\n", static_cast<double>(clock.elapsed()) / 1000.0);
  std::printf("progress values seen while smoothing (%zu):", progress_seen.size());
  for (const int value : progress_seen) std::printf(" %d", value);
  std::printf("\nscreenshots in %s\n", qPrintable(output));
  return status;
}
