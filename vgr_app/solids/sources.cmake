# Solid generation: the method table and size limits, the generators, the
# safe-thickness search and the thickness jobs.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/solid_methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/solid_result.hpp
  ${CMAKE_CURRENT_LIST_DIR}/mesh_solidification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inversion_surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/maximum_safe_thickness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/distance_field.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faceted_solid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thickness_job.cpp
  ${CMAKE_CURRENT_LIST_DIR}/print_metrics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume_fraction_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thickness_state.cpp)
# The Solid page.
list(APPEND VGR_APP_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/thickness_panel.cpp)
# CGAL in translation units of their own (compile time and memory; the
# OpenCASCADE Handle macro clash), compiled with CGAL's flags in the CGAL
# group. GCC 12 sees possibly uninitialised values inside CGAL's inlined
# templates, which are not the project's code.
set(VGR_SOLIDS_CGAL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/offset_intersection_cgal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mesh_difference_cgal.cpp)
set_source_files_properties(${VGR_SOLIDS_CGAL_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wno-maybe-uninitialized")
list(APPEND VGR_APP_CORE_CGAL_SOURCES ${VGR_SOLIDS_CGAL_SOURCES})
