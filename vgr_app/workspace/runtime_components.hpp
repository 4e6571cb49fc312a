#pragma once
// Run-time probes of the required components. Each answers only whether the
// component is present and can be loaded; any other failure propagates.
namespace vgr_app {

// Eigen and nanoflann are header-only: they are compiled into the program.
bool _eigen_available();
bool _nanoflann_available();
// CGAL's run-time parts: the GMP and MPFR libraries of its exact kernels.
bool _cgal_available();
// Qt Widgets with the platform plugin the view needs and the SVG image-format
// plugin of the icons, found on Qt's plugin paths and loadable.
bool _qt_widgets_available();
// VTK's OpenGL and FreeType object factories are registered.
bool _vtk_available();
// OpenCASCADE's STEP translator initialises.
bool _opencascade_available();

}  // namespace vgr_app
