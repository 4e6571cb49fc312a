// The Qt 6 host widget renders VTK into a real window, passes mouse input to
// the trackball camera and survives re-parenting into a new window.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkConeSource.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include "vgr_app/view/vtk_host_widget.hpp"

namespace {

struct ConeScene {
  vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
  explicit ConeScene(vgr_app::VtkHostWidget& host) {
    auto cone = vtkSmartPointer<vtkConeSource>::New();
    cone->SetResolution(48);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(cone->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1.0, 0.5, 0.0);
    renderer->AddActor(actor);
    renderer->SetBackground(0.0, 0.0, 0.2);
    host.render_window()->AddRenderer(renderer);
    renderer->ResetCamera();
  }
};

// Fraction of pixels close to the given colour, read back from VTK's buffer.
double colour_fraction(vgr_app::VtkHostWidget& host, double r, double g, double b) {
  double fraction = -1.0;
  host.with_render_context([&] {
    auto capture = vtkSmartPointer<vtkWindowToImageFilter>::New();
    capture->SetInput(host.render_window());
    capture->SetInputBufferTypeToRGB();
    capture->ReadFrontBufferOff();
    capture->Update();
    vtkImageData* image = capture->GetOutput();
    int dims[3];
    image->GetDimensions(dims);
    long matching = 0;
    const long total = static_cast<long>(dims[0]) * dims[1];
    auto* pixels = static_cast<unsigned char*>(image->GetScalarPointer());
    for (long i = 0; i < total; ++i) {
      const unsigned char* p = pixels + 3 * i;
      if (std::abs(p[0] - r * 255) < 40 && std::abs(p[1] - g * 255) < 40 && std::abs(p[2] - b * 255) < 40) {
        ++matching;
      }
    }
    fraction = total > 0 ? static_cast<double>(matching) / total : 0.0;
  });
  return fraction;
}

// Counts every finished VTK render of the host into `renders`.
void count_renders(vgr_app::VtkHostWidget& host, int* renders) {
  auto counter = vtkSmartPointer<vtkCallbackCommand>::New();
  counter->SetClientData(renders);
  counter->SetCallback([](vtkObject*, unsigned long, void* data, void*) { ++*static_cast<int*>(data); });
  host.render_window()->AddObserver(vtkCommand::EndEvent, counter);
}

// A window whose only child is the host widget, showing the cone scene.
struct HostWindow {
  QWidget window;
  vgr_app::VtkHostWidget* host;
  std::unique_ptr<ConeScene> scene;
  HostWindow(int width, int height) {
    window.resize(width, height);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    host = new vgr_app::VtkHostWidget(&window);
    layout->addWidget(host);
    scene = std::make_unique<ConeScene>(*host);
    host->initialize();
    window.show();
  }
};

}  // namespace

TEST(VtkHostWidget, RendersAndRotatesWithTheMouse) {
  HostWindow shown(400, 300);
  QWidget& window = shown.window;
  vgr_app::VtkHostWidget* host = shown.host;
  ConeScene& scene = *shown.scene;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();

  ASSERT_TRUE(host->render_now());
  int* size = host->render_window()->GetSize();
  EXPECT_EQ(size[0], host->width());
  EXPECT_EQ(size[1], host->height());
  // A lit cone on the dark blue background: both colours on screen.
  EXPECT_GT(colour_fraction(*host, 0.0, 0.0, 0.2), 0.3);
  EXPECT_LT(colour_fraction(*host, 0.0, 0.0, 0.2), 0.95);

  double before[3];
  scene.renderer->GetActiveCamera()->GetPosition(before);
  const QPoint centre = host->rect().center();
  QTest::mousePress(host, Qt::LeftButton, Qt::NoModifier, centre);
  for (int step = 1; step <= 5; ++step) {
    QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(12 * step, 0)), host->mapToGlobal(QPointF(centre)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &move);
  }
  QTest::mouseRelease(host, Qt::LeftButton, Qt::NoModifier, centre + QPoint(60, 0));
  double after[3];
  scene.renderer->GetActiveCamera()->GetPosition(after);
  EXPECT_GT(std::hypot(after[0] - before[0], after[1] - before[1], after[2] - before[2]), 1e-3);

  // The wheel zooms: the camera moves towards the focal point.
  const double distance = scene.renderer->GetActiveCamera()->GetDistance();
  QWheelEvent wheel(QPointF(centre), host->mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(host, &wheel);
  EXPECT_LT(scene.renderer->GetActiveCamera()->GetDistance(), distance);
}

TEST(VtkHostWidget, RendersAgainAfterMovingToAnotherWindow) {
  auto first = std::make_unique<QWidget>();
  first->resize(320, 240);
  auto* layout = new QVBoxLayout(first.get());
  auto* host = new vgr_app::VtkHostWidget(first.get());
  layout->addWidget(host);
  ConeScene scene(*host);
  host->initialize();
  first->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
  ASSERT_TRUE(host->render_now());
  EXPECT_GT(colour_fraction(*host, 1.0, 0.5, 0.0), 0.0);

  // Detaching into a new top-level window re-creates the OpenGL context.
  QWidget second;
  second.resize(360, 260);
  auto* second_layout = new QVBoxLayout(&second);
  second_layout->addWidget(host);
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
  first.reset();
  QApplication::processEvents();
  ASSERT_TRUE(host->render_now());
  const double background = colour_fraction(*host, 0.0, 0.0, 0.2);
  EXPECT_GT(background, 0.3);
  EXPECT_LT(background, 0.95);

  host->finalize();
  EXPECT_TRUE(host->is_finalized());
  host->finalize();
}

// A requested picture reaches the screen after a few event-loop turns, and a
// repaint of the window around the view reuses the frame instead of
// rendering VTK again.
TEST(VtkHostWidget, RequestedFrameIsShownAndRepaintsReuseIt) {
  HostWindow shown(360, 280);
  QWidget& window = shown.window;
  vgr_app::VtkHostWidget* host = shown.host;
  ConeScene& scene = *shown.scene;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(50);

  int renders = 0;
  count_renders(*host, &renders);

  auto red_share = [&] {
    const QImage frame = host->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    long red = 0;
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) {
        const QColor c = frame.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
      }
    }
    return static_cast<double>(red) / (static_cast<double>(frame.width()) * frame.height());
  };
  EXPECT_LT(red_share(), 0.05);

  scene.renderer->SetBackground(1.0, 0.0, 0.0);
  host->render();
  // A slow software rasteriser may take a while for the frame.
  ASSERT_TRUE(QTest::qWaitFor([&] { return renders >= 1; }, 10000));
  QTest::qWait(50);
  EXPECT_GT(red_share(), 0.3);

  const int after_request = renders;
  window.update();
  host->update();
  QTest::qWait(100);
  EXPECT_EQ(renders, after_request);
  EXPECT_GT(red_share(), 0.3);
}

// What waits for a picture runs only once that picture has been rendered and
// shown; at once for a widget that is not shown; never after its context died.
TEST(VtkHostWidget, ActionsWaitingForAPictureRunOnceItIsShown) {
  HostWindow shown(360, 280);
  vgr_app::VtkHostWidget* host = shown.host;
  ConeScene& scene = *shown.scene;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
  QTest::qWait(50);

  int renders = 0;
  count_renders(*host, &renders);

  scene.renderer->SetBackground(1.0, 0.0, 0.0);
  host->render();
  int renders_when_run = -1;
  host->when_presented(host, [&] { renders_when_run = renders; });
  auto context = std::make_unique<QObject>();
  bool run_for_dead_context = false;
  host->when_presented(context.get(), [&] { run_for_dead_context = true; });
  context.reset();
  EXPECT_EQ(renders_when_run, -1);  // not before the picture exists
  ASSERT_TRUE(QTest::qWaitFor([&] { return renders_when_run >= 0; }, 10000));
  EXPECT_GE(renders_when_run, 1);
  EXPECT_FALSE(run_for_dead_context);

  // Nothing new asked for: the current picture is already the one.
  bool current = false;
  host->when_presented(host, [&] { current = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return current; }, 5000));

  shown.window.hide();
  bool hidden = false;
  host->when_presented(host, [&] { hidden = true; });
  EXPECT_TRUE(hidden);
}
