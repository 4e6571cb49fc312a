#include "vgr_app/workspace/runtime_components.hpp"

#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkTextRenderer.h>

#include <Eigen/Core>
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <nanoflann.hpp>

namespace vgr_app {
namespace {

// True when a plugin library named `base` (e.g. "qxcb") lies in `kind` (e.g.
// "platforms") of one of Qt's plugin directories and loads.
bool qt_plugin_loads(const QString& kind, const QString& base) {
  for (const QString& root : QCoreApplication::libraryPaths()) {
    const QDir dir(root + QLatin1Char('/') + kind);
    if (!dir.exists()) continue;
    for (const QString& file : dir.entryList(QDir::Files)) {
      if (!QLibrary::isLibrary(file)) continue;
      const QString stem = file.section(QLatin1Char('.'), 0, 0);
      if (stem != base && stem != QLatin1String("lib") + base) continue;
      QPluginLoader loader(dir.absoluteFilePath(file));
      if (loader.load()) return true;
    }
  }
  return false;
}

}  // namespace

bool _eigen_available() {
  // Nothing to load at run time: present whenever the program was built.
  return EIGEN_WORLD_VERSION >= 3;
}

bool _nanoflann_available() { return NANOFLANN_VERSION > 0; }

bool _qt_widgets_available() {
#if defined(Q_OS_WIN)
  const QString platform = QStringLiteral("qwindows");
#elif defined(Q_OS_MACOS)
  const QString platform = QStringLiteral("qcocoa");
#else
  const QString platform = QStringLiteral("qxcb");
#endif
  return qt_plugin_loads(QStringLiteral("platforms"), platform) &&
         qt_plugin_loads(QStringLiteral("imageformats"), QStringLiteral("qsvg"));
}

bool _vtk_available() {
  // Without the registered factories New() returns null or an inert base
  // class; creating the window object opens no display.
  const vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());
  if (!window || !window->IsA("vtkOpenGLRenderWindow")) return false;
  const vtkSmartPointer<vtkTextRenderer> text = vtkSmartPointer<vtkTextRenderer>::Take(vtkTextRenderer::New());
  return text && text->IsA("vtkMathTextFreeTypeTextRenderer");
}

}  // namespace vgr_app
