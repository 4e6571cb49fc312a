# Application shell and workspace.
list(APPEND VGR_APP_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runtime_components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/step_translator_check.cpp)
