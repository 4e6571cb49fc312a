# Window chrome: the theme, icons and section cards. The SVG assets and the
# application icon are compiled in as Qt resources (chrome_resources.qrc).
list(APPEND VGR_APP_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/theme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_cards.cpp
  ${CMAKE_CURRENT_LIST_DIR}/button_row_layout.hpp
  ${CMAKE_CURRENT_LIST_DIR}/button_row_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/number_box_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chrome_resources.qrc)
# Frameless window chrome: title bar, native window handling, home page,
# file selection window and the viewer shell.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/window_hit_test.cpp)
list(APPEND VGR_APP_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/title_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_resize_handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/native_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lqx_drop_zone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_selection_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viewer_shell.cpp)
