# Unit cell, display units, periodic translation and the periodic display geometry.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/parameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geometry.cpp)
list(APPEND VGR_APP_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cell_parameters_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translation_panel.cpp)
