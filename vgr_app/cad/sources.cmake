# CAD reconstruction and STEP export. step_io.cpp and solid_export.cpp are
# OpenCASCADE translation units; their headers include no OpenCASCADE header.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/step_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/solid_export.cpp)
