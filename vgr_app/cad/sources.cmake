# CAD reconstruction and STEP export.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/step_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/solid_export.cpp)
