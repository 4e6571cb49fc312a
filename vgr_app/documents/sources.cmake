# Documents, background jobs and reports. Headers with Q_OBJECT are listed so
# that moc sees them.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/surface_collection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reporting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/failure_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/background_worker.hpp
  ${CMAKE_CURRENT_LIST_DIR}/background_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workers.hpp
  ${CMAKE_CURRENT_LIST_DIR}/workers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cell_geometry_worker.hpp
  ${CMAKE_CURRENT_LIST_DIR}/cell_geometry_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiled_preview_worker.hpp
  ${CMAKE_CURRENT_LIST_DIR}/tiled_preview_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thickness_workers.hpp
  ${CMAKE_CURRENT_LIST_DIR}/thickness_workers.cpp)
# The NURBS jobs use OpenCASCADE.
list(APPEND VGR_APP_CORE_OCCT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nurbs_workers.hpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs_workers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs_jobs.cpp)
list(APPEND VGR_APP_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/processing_details_dialog.cpp)
