# 3D visualisation: the palette and its settings dialog.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/visualization_palette.cpp)
list(APPEND VGR_APP_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/color_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/visualization_settings_dialog.cpp)
