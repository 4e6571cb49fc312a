# Application shell and workspace: the main window and its helpers.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/display_file_name.cpp)
list(APPEND VGR_APP_GUI_SOURCES)
