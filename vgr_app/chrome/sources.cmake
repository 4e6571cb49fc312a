# Window chrome: the theme, icons and section cards. The SVG assets and the
# application icon are compiled in as Qt resources (chrome_resources.qrc).
list(APPEND VGR_APP_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/theme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_cards.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chrome_resources.qrc)
