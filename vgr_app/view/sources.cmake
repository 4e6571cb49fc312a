# 3D visualisation: the palette and its settings dialog; VTK data-set
# conversions in the core; the host widget, scene building and the surface
# view in the GUI library. Headers with Q_OBJECT are listed so that moc
# sees them.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/visualization_palette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vtk_polydata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiled_layer_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crease_shading.cpp)
list(APPEND VGR_APP_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/color_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/visualization_settings_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vtk_host_widget.hpp
  ${CMAKE_CURRENT_LIST_DIR}/vtk_host_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vtk_scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/curvature_legend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_view.hpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_view.cpp)
