#include "vgr_app/view/vtk_host_widget.hpp"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLState.h>

namespace vgr_app {

namespace {

// The trackball camera without VTK's single-key commands that would change
// the scene behind the program's back (wireframe, stereo, pick, quit...):
// only 'r' (reset the camera to the scene) is kept.
class ViewInteractorStyle : public vtkInteractorStyleTrackballCamera {
 public:
  static ViewInteractorStyle* New();
  vtkTypeMacro(ViewInteractorStyle, vtkInteractorStyleTrackballCamera)

  void OnChar() override {
    const char key = this->Interactor ? this->Interactor->GetKeyCode() : 0;
    if (key == 'r' || key == 'R') vtkInteractorStyleTrackballCamera::OnChar();
  }
};
vtkStandardNewMacro(ViewInteractorStyle);

int _ctrl(Qt::KeyboardModifiers modifiers) { return modifiers.testFlag(Qt::ControlModifier) ? 1 : 0; }
int _shift(Qt::KeyboardModifiers modifiers) { return modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0; }

// VTK key symbols for the keys that have no printable text.
const char* _key_symbol(int key) {
  switch (key) {
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Up: return "Up";
    case Qt::Key_Down: return "Down";
    case Qt::Key_Escape: return "Escape";
    case Qt::Key_Return: return "Return";
    case Qt::Key_Enter: return "KP_Enter";
    case Qt::Key_Space: return "space";
    case Qt::Key_Shift: return "Shift_L";
    case Qt::Key_Control: return "Control_L";
    case Qt::Key_Alt: return "Alt_L";
    default: return nullptr;
  }
}

}  // namespace

VtkHostWidget::VtkHostWidget(QWidget* parent) : QOpenGLWidget(parent) {
  // VTK's OpenGL2 back end needs a 3.2 core context.
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 2);
  format.setProfile(QSurfaceFormat::CoreProfile);
  if (format.depthBufferSize() < 24) format.setDepthBufferSize(24);
  if (format.stencilBufferSize() < 8) format.setStencilBufferSize(8);
  setFormat(format);

  // A frame rendered ahead of paintGL must survive until it is composed.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  // Zero-interval timers, not posted calls: the event loop runs its other
  // timers between the render and the composition.
  // Named so that measurements can tell frame rendering from other work.
  render_timer_.setObjectName("VtkRenderTimer");
  render_timer_.setSingleShot(true);
  render_timer_.setInterval(0);
  connect(&render_timer_, &QTimer::timeout, this, &VtkHostWidget::_render_ahead);
  present_timer_.setSingleShot(true);
  present_timer_.setInterval(0);
  connect(&present_timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  connect(this, &QOpenGLWidget::frameSwapped, this, [this] { _run_presented(false); });

  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(1, 1);

  render_window_ = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
  render_window_->SetReadyForRendering(false);
  render_window_->SetOwnContext(false);
  // The default blit targets framebuffer 0, not Qt's framebuffer object.
  render_window_->SetFrameBlitModeToBlitToCurrent();
  render_window_->SetMultiSamples(4);
  render_window_->AddObserver(vtkCommand::WindowMakeCurrentEvent, this, &VtkHostWidget::_on_make_current);
  render_window_->AddObserver(vtkCommand::WindowIsCurrentEvent, this, &VtkHostWidget::_on_is_current);
  render_window_->AddObserver(vtkCommand::WindowFrameEvent, this, &VtkHostWidget::_on_frame);

  interactor_ = vtkSmartPointer<vtkGenericRenderWindowInteractor>::New();
  interactor_->SetRenderWindow(render_window_);
  interactor_->SetInteractorStyle(vtkSmartPointer<ViewInteractorStyle>::New());
  // Interaction asks for a repaint instead of rendering on its own.
  interactor_->EnableRenderOff();
  interactor_->AddObserver(vtkCommand::RenderEvent, this, &VtkHostWidget::_on_interactor_render);
}

VtkHostWidget::~VtkHostWidget() {
  // The context dies in QOpenGLWidget's destructor, after this object is
  // gone: release VTK's resources now and never hear of it again.
  QObject::disconnect(context_connection_);
  finalize();
  render_window_->RemoveAllObservers();
  interactor_->RemoveAllObservers();
  interactor_->SetRenderWindow(nullptr);
  render_window_->SetInteractor(nullptr);
}

vtkGenericOpenGLRenderWindow* VtkHostWidget::render_window() const { return render_window_; }
vtkGenericRenderWindowInteractor* VtkHostWidget::interactor() const { return interactor_; }

void VtkHostWidget::initialize() {
  finalized_ = false;
  if (!interactor_->GetInitialized()) interactor_->Initialize();
  interactor_->Enable();
  _update_size();
}

void VtkHostWidget::finalize() {
  if (gl_initialized_ && context() && context()->isValid()) {
    makeCurrent();
    _release_context();
    doneCurrent();
  }
  gl_initialized_ = false;
  interactor_->Disable();
  finalized_ = true;
}

void VtkHostWidget::_release_context() {
  frame_current_ = false;
  render_window_->Finalize();
  render_window_->SetReadyForRendering(false);
  gl_initialized_ = false;
}

void VtkHostWidget::render() {
  render_pending_ = true;
  if (!gl_initialized_ || !isVisible()) {
    frame_current_ = false;
    update();
    return;
  }
  // Paints until then compose the previous frame instead of rendering.
  render_timer_.start();
}

void VtkHostWidget::_render_ahead() {
  if (finalized_ || !context() || !context()->isValid() || !isVisible()) {
    update();
    return;
  }
  makeCurrent();
  if (!gl_initialized_) _initialize_from_context();
  _begin_vtk_state();
  // As in paintGL: the context stays bound as it is, and the frame observer
  // does not ask for the composition now.
  in_paint_ = true;
  render_window_->SetReadyForRendering(true);
  render_window_->Render();
  render_window_->SetReadyForRendering(false);
  in_paint_ = false;
  render_window_->GetState()->Pop();
  doneCurrent();
  frame_current_ = true;
  _frame_rendered();
  present_timer_.start();
}

void VtkHostWidget::_frame_rendered() {
  ++rendered_frames_;
  render_pending_ = false;
}

void VtkHostWidget::when_presented(QObject* context, std::function<void()> action) {
  if (!isVisible() || finalized_) {
    action();
    return;
  }
  // The picture asked for is the next one rendered, unless the current frame
  // already holds it (nothing new was asked for since).
  const bool current = frame_current_ && !render_pending_;
  const std::uint64_t after = current ? rendered_frames_ : rendered_frames_ + 1;
  presented_actions_.push_back({after, context, std::move(action)});
  if (current) update();
}

void VtkHostWidget::_run_presented(bool all) {
  std::vector<PresentedAction> due;
  for (auto it = presented_actions_.begin(); it != presented_actions_.end();) {
    if (all || it->after_frame <= rendered_frames_) {
      due.push_back(std::move(*it));
      it = presented_actions_.erase(it);
    } else {
      ++it;
    }
  }
  for (PresentedAction& entry : due) {
    if (entry.context) entry.action();
  }
}

void VtkHostWidget::hideEvent(QHideEvent* event) {
  QOpenGLWidget::hideEvent(event);
  // No picture comes while hidden; what waited for one happens now.
  _run_presented(true);
}

bool VtkHostWidget::render_now() {
  return with_render_context([this] { render_window_->Render(); });
}

bool VtkHostWidget::with_render_context(const std::function<void()>& action) {
  if (!context() || !context()->isValid()) return false;
  makeCurrent();
  if (!gl_initialized_) _initialize_from_context();
  _begin_vtk_state();
  render_window_->SetReadyForRendering(true);
  action();
  // What the action drew is not necessarily the scene's picture.
  frame_current_ = false;
  render_window_->SetReadyForRendering(false);
  render_window_->GetState()->Pop();
  doneCurrent();
  update();
  return true;
}

double VtkHostWidget::device_pixel_ratio() const { return devicePixelRatioF(); }

void VtkHostWidget::initializeGL() {
  // A new context: the widget was shown for the first time or moved to
  // another top-level window, which destroys and re-creates the context.
  QObject::disconnect(context_connection_);
  context_connection_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    _release_context();
    doneCurrent();
  });
  _initialize_from_context();
}

void VtkHostWidget::_begin_vtk_state() {
  // VTK caches the OpenGL state; take over Qt's, save it for afterwards, and
  // set VTK's own defaults again (Qt leaves the depth function at GL_LESS,
  // under which VTK's overlay actors at equal depth would vanish).
  vtkOpenGLState* state = render_window_->GetState();
  state->Reset();
  state->Push();
  render_window_->OpenGLInitState();
  state->vtkglDepthFunc(GL_LEQUAL);
}

void VtkHostWidget::_initialize_from_context() {
  frame_current_ = false;
  render_window_->InitializeFromCurrentContext();
  render_window_->SetMapped(true);
  render_window_->SetIsCurrent(true);
  gl_initialized_ = true;
  _update_size();
}

void VtkHostWidget::_update_size() {
  const double ratio = devicePixelRatioF();
  const int w = std::max(1, static_cast<int>(std::lround(width() * ratio)));
  const int h = std::max(1, static_cast<int>(std::lround(height() * ratio)));
  render_window_->SetSize(w, h);
  // The interactor's size drives the vertical flip of mouse positions.
  interactor_->SetSize(w, h);
}

void VtkHostWidget::resizeGL(int, int) {
  // The framebuffer is new and empty.
  frame_current_ = false;
  _update_size();
  interactor_->ConfigureEvent();
}

void VtkHostWidget::paintGL() {
  if (finalized_) return;
  if (frame_current_ && gl_initialized_) return;
  if (!gl_initialized_) _initialize_from_context();
  in_paint_ = true;
  _begin_vtk_state();
  vtkOpenGLState* state = render_window_->GetState();
  render_window_->SetReadyForRendering(true);
  render_window_->Render();
  render_window_->SetReadyForRendering(false);
  state->Pop();
  in_paint_ = false;
  frame_current_ = true;
  _frame_rendered();
}

void VtkHostWidget::_on_make_current(vtkObject*, unsigned long, void*) {
  // VTK asks for the context again in the middle of its work (in Frame and
  // when reading pixels); makeCurrent() would rebind Qt's framebuffer behind
  // VTK's cached bindings, so it runs only when the context is not current.
  if (in_paint_ || !context()) return;
  if (QOpenGLContext::currentContext() != context()) makeCurrent();
}

void VtkHostWidget::_on_is_current(vtkObject*, unsigned long, void* call_data) {
  auto* is_current = static_cast<bool*>(call_data);
  *is_current = context() != nullptr && QOpenGLContext::currentContext() == context();
}

void VtkHostWidget::_on_frame(vtkObject*, unsigned long, void*) {
  if (!in_paint_) update();
}

void VtkHostWidget::_on_interactor_render(vtkObject*, unsigned long, void*) {
  // The camera moved.
  frame_current_ = false;
  update();
}

void VtkHostWidget::_set_mouse_information(const QPointF& position, Qt::KeyboardModifiers modifiers, int repeat) {
  const double ratio = devicePixelRatioF();
  interactor_->SetEventInformationFlipY(static_cast<int>(std::lround(position.x() * ratio)),
                                        static_cast<int>(std::lround(position.y() * ratio)), _ctrl(modifiers),
                                        _shift(modifiers), 0, repeat);
  interactor_->SetAltKey(modifiers.testFlag(Qt::AltModifier) ? 1 : 0);
}

void VtkHostWidget::_press_button(QMouseEvent* event, int repeat) {
  if (finalized_) return;
  _set_mouse_information(event->position(), event->modifiers(), repeat);
  switch (event->button()) {
    case Qt::LeftButton: interactor_->LeftButtonPressEvent(); break;
    case Qt::MiddleButton: interactor_->MiddleButtonPressEvent(); break;
    case Qt::RightButton: interactor_->RightButtonPressEvent(); break;
    default: break;
  }
  event->accept();
}

void VtkHostWidget::mousePressEvent(QMouseEvent* event) { _press_button(event, 0); }

// VTK reads a repeat count above zero as a double click.
void VtkHostWidget::mouseDoubleClickEvent(QMouseEvent* event) { _press_button(event, 1); }

void VtkHostWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (finalized_) return;
  _set_mouse_information(event->position(), event->modifiers(), 0);
  switch (event->button()) {
    case Qt::LeftButton: interactor_->LeftButtonReleaseEvent(); break;
    case Qt::MiddleButton: interactor_->MiddleButtonReleaseEvent(); break;
    case Qt::RightButton: interactor_->RightButtonReleaseEvent(); break;
    default: break;
  }
  event->accept();
}

void VtkHostWidget::mouseMoveEvent(QMouseEvent* event) {
  if (finalized_) return;
  _set_mouse_information(event->position(), event->modifiers(), 0);
  interactor_->MouseMoveEvent();
  event->accept();
}

void VtkHostWidget::wheelEvent(QWheelEvent* event) {
  if (finalized_) return;
  _set_mouse_information(event->position(), event->modifiers(), 0);
  const QPoint delta = event->angleDelta();
  if (delta.y() > 0) {
    interactor_->MouseWheelForwardEvent();
  } else if (delta.y() < 0) {
    interactor_->MouseWheelBackwardEvent();
  } else if (delta.x() > 0) {
    interactor_->MouseWheelRightEvent();
  } else if (delta.x() < 0) {
    interactor_->MouseWheelLeftEvent();
  }
  event->accept();
}

char VtkHostWidget::_set_key_information(QKeyEvent* event) {
  const QByteArray text = event->text().toLatin1();
  const char code = text.isEmpty() ? 0 : text.at(0);
  const QByteArray symbol = text.isEmpty() ? QByteArray() : text.left(1);
  const char* key_symbol = _key_symbol(event->key());
  // VTK copies the key symbol, so the local buffer may go afterwards.
  interactor_->SetKeyEventInformation(_ctrl(event->modifiers()), _shift(event->modifiers()), code,
                                      event->isAutoRepeat() ? 1 : 0,
                                      key_symbol ? key_symbol : (symbol.isEmpty() ? nullptr : symbol.constData()));
  return code;
}

void VtkHostWidget::keyPressEvent(QKeyEvent* event) {
  if (finalized_) return;
  const char code = _set_key_information(event);
  interactor_->KeyPressEvent();
  if (code != 0) interactor_->CharEvent();
  event->accept();
}

void VtkHostWidget::keyReleaseEvent(QKeyEvent* event) {
  if (finalized_) return;
  _set_key_information(event);
  interactor_->KeyReleaseEvent();
  event->accept();
}

void VtkHostWidget::enterEvent(QEnterEvent* event) {
  if (!finalized_) {
    _set_mouse_information(event->position(), event->modifiers(), 0);
    interactor_->EnterEvent();
  }
  QOpenGLWidget::enterEvent(event);
}

void VtkHostWidget::leaveEvent(QEvent* event) {
  if (!finalized_) interactor_->LeaveEvent();
  QOpenGLWidget::leaveEvent(event);
}

}  // namespace vgr_app
