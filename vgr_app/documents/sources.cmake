# Documents, background jobs and reports. Headers with Q_OBJECT are listed so
# that moc sees them.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/surface_collection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reporting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minimal_surface_entry.cpp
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
# The export workers: the tiled STL streams without OpenCASCADE; the solid
# export calls the STEP writers.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/stl_export_worker.hpp
  ${CMAKE_CURRENT_LIST_DIR}/stl_export_worker.cpp)
list(APPEND VGR_APP_CORE_OCCT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/solid_export_worker.hpp
  ${CMAKE_CURRENT_LIST_DIR}/solid_export_worker.cpp)
# 3MF through lib3mf: only this file sees lib3mf's headers.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/three_mf_export.hpp
  ${CMAKE_CURRENT_LIST_DIR}/three_mf_export.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/three_mf_export.cpp PROPERTIES
  COMPILE_OPTIONS "-isystem;${LIB3MF_INCLUDE_DIR}")
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/three_mf_export_worker.hpp
  ${CMAKE_CURRENT_LIST_DIR}/three_mf_export_worker.cpp)
