#pragma once
// A Qt 6 OpenGL widget that hosts a VTK render window. VTK renders into its
// own framebuffer inside Qt's current context; Qt input events are forwarded
// to a generic VTK interactor with the trackball camera style.
#include <QOpenGLWidget>
#include <functional>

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

  // Schedules a repaint (the render happens in paintGL).
  void render();
  // Renders at once with the widget's context current; returns false when
  // the widget has no OpenGL context yet.
  bool render_now();
  // Runs `action` with the context current and VTK allowed to render, for
  // work that renders and reads pixels outside paintGL (screenshots).
  bool with_render_context(const std::function<void()>& action);

  // Device pixels per logical pixel of this widget.
  double device_pixel_ratio() const;

 protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;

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
  void _set_mouse_information(const QPointF& position, Qt::KeyboardModifiers modifiers, int repeat);
  void _on_make_current(vtkObject*, unsigned long, void*);
  void _on_is_current(vtkObject*, unsigned long, void* call_data);
  void _on_frame(vtkObject*, unsigned long, void*);
  void _on_interactor_render(vtkObject*, unsigned long, void*);

  vtkSmartPointer<vtkGenericOpenGLRenderWindow> render_window_;
  vtkSmartPointer<vtkGenericRenderWindowInteractor> interactor_;
  bool gl_initialized_ = false;
  bool in_paint_ = false;
  bool finalized_ = false;
  QMetaObject::Connection context_connection_;
};

}  // namespace vgr_app
