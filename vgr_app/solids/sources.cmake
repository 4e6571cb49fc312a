# Solid generation: the method table and size limits, the generators.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/distance_field.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faceted_solid.cpp)
