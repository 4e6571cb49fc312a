# Unit cell, translation and the periodic display geometry.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/geometry.cpp)
