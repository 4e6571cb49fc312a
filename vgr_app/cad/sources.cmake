# CAD reconstruction and STEP export.

# The NURBS pipeline (vgr_app/cad/nurbs/): CAD model records and their STEP
# writers, the ring patch atlas, patch boundary chains and edge fitting. The
# atlas and the chains are plain array work; the other files use OpenCASCADE.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/patch_atlas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/boundary_chains.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/linear_assignment.cpp)
# OpenCASCADE translation units of the NURBS pipeline.
list(APPEND VGR_APP_CORE_OCCT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/face_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/shape_measures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/shape_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/step_writers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/edge_fitting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/atlas_summary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/patch_filling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/nurbs_surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/surface_transform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/nurbs_solid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/cutting_surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/nurbs_inversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nurbs/occt_messages.cpp)
# Faceted STEP export: OpenCASCADE translation units whose headers include no
# OpenCASCADE header.
list(APPEND VGR_APP_CORE_OCCT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/step_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/solid_export.cpp)
