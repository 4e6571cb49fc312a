# Documents, background jobs and reports.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/surface_collection.cpp)
