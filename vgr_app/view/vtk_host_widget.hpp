#pragma once
// A Qt 6 OpenGL widget that hosts a VTK render window. VTK renders into its
// own framebuffer inside Qt's current context; Qt input events are forwarded
// to a generic VTK interactor with the trackball camera style.
#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include <vtkSmartPointer.h>

class vtkGenericOpenGLRenderWindow;
class vtkGenericRenderWindowInteractor;
class vtkObject;

namespace vgr_app {

class VtkHostWidget : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit VtkHostWidget(QWidget* parent = nullptr);
  ~VtkHostWidget() override;

  vtkGenericOpenGLRenderWindow* render_window() const;
  vtkGenericRenderWindowInteractor* interactor() const;

  // Starts the interactor; the OpenGL side follows when Qt creates the context.
  void initialize();
  // Releases every VTK graphics resource while the context is still alive and
  // stops forwarding input. Safe to call more than once.
  void finalize();
  bool is_finalized() const { return finalized_; }

  // Schedules a new picture. Once the widget is on screen, VTK renders in an
  // event-loop turn of its own and the window shows the frame in a later
  // one, so that neither a slow render nor the window's composition holds up
  // the loop for the other; before that, the render happens in paintGL.
  void render();
  // Renders at once with the widget's context current; returns false when
  // the widget has no OpenGL context yet.
  bool render_now();
  // Runs `action` with the context current and VTK allowed to render, for
  // work that renders and reads pixels outside paintGL (screenshots).
  bool with_render_context(const std::function<void()>& action);

  // Runs `action` (on the GUI thread, while `context` lives) once the
  // picture asked for before this call is on screen; at once when the widget
  // is not shown, as no picture would come. Status texts that claim what the
  // view shows wait for it this way.
  void when_presented(QObject* context, std::function<void()> action);

  // Device pixels per logical pixel of this widget.
  double device_pixel_ratio() const;

 protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
  void hideEvent(QHideEvent* event) override;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void _initialize_from_context();
  void _release_context();
  void _begin_vtk_state();
  void _update_size();
  void _press_button(QMouseEvent* event, int repeat);
  // Hands a key event to the interactor; returns its character (0 for none).
  char _set_key_information(QKeyEvent* event);
  void _set_mouse_information(const QPointF& position, Qt::KeyboardModifiers modifiers, int repeat);
  void _on_make_current(vtkObject*, unsigned long, void*);
  void _on_is_current(vtkObject*, unsigned long, void* call_data);
  void _on_frame(vtkObject*, unsigned long, void*);
  void _on_interactor_render(vtkObject*, unsigned long, void*);
  void _render_ahead();
  void _frame_rendered();
  void _run_presented(bool all);

  vtkSmartPointer<vtkGenericOpenGLRenderWindow> render_window_;
  vtkSmartPointer<vtkGenericRenderWindowInteractor> interactor_;
  bool gl_initialized_ = false;
  bool in_paint_ = false;
  bool finalized_ = false;
  // Qt's framebuffer holds the frame of the scene as last asked for: a
  // paint only has it composed (a repaint of the window around the view, a
  // frame rendered ahead). Cleared by every request for a new picture.
  bool frame_current_ = false;
  QTimer render_timer_;
  QTimer present_timer_;
  QMetaObject::Connection context_connection_;
  // Pictures rendered so far, and what waits for a later one to be shown.
  std::uint64_t rendered_frames_ = 0;
  bool render_pending_ = false;
  struct PresentedAction {
    std::uint64_t after_frame;
    QPointer<QObject> context;
    std::function<void()> action;
  };
  std::vector<PresentedAction> presented_actions_;
};

}  // namespace vgr_app
