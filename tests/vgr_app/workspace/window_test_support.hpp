#pragma once
// Helpers of the widget tests that drive a whole main window: finding named
// children, reading what the view draws, settings kept apart from the user's,
// and message boxes noted and closed so that a failure cannot hang a test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <vtkActor.h>
#include <vtkGlyph3DMapper.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include "vgr_app/view/surface_view.hpp"

namespace vgr_app::gui_test {

template <class Widget>
Widget* child(QWidget* parent, const char* name) {
  auto* widget = parent->findChild<Widget*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

inline QString label(QWidget* panel, const char* name) { return child<QLabel>(panel, name)->text(); }

// Triangles drawn in the view's solid layer (0 when it is empty).
inline vtkIdType solid_triangles_shown(SurfaceView& view) {
  vtkIdType cells = 0;
  for (vtkActor* actor : view.actors(SOLID_LAYER)) {
    auto* mapper = vtkGlyph3DMapper::SafeDownCast(actor->GetMapper());
    if (!actor->GetVisibility() || mapper == nullptr) continue;
    if (auto* data = vtkPolyData::SafeDownCast(mapper->GetSource())) cells += data->GetNumberOfCells();
  }
  return cells;
}

// Polylines of the view's patch-boundary overlay (0 without one).
inline vtkIdType boundary_lines_shown(SurfaceView& view) {
  vtkActor* actor = view.cad_boundary_actor();
  if (actor == nullptr || !actor->GetVisibility()) return 0;
  auto* data = vtkPolyData::SafeDownCast(vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->GetInput());
  return data ? data->GetNumberOfLines() : 0;
}

// The program's settings go to `directory` instead of the user's.
inline void keep_settings_in(const QTemporaryDir& directory) {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, directory.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, directory.path());
}

// Every 20 ms, a modal message box is noted in `boxes` ("title: text") and
// accepted.
inline void close_message_boxes(QTimer& timer, QStringList& boxes) {
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&boxes] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes << box->windowTitle() + ": " + box->text();
      box->accept();
    }
  });
  timer.start();
}

}  // namespace vgr_app::gui_test
