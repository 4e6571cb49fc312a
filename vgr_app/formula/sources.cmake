# Periodic Fourier formula: the fit, its Wolfram Language export and the
# worker in the core; the formula panel in the GUI library.
list(APPEND VGR_APP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/parallel_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fourier_formula.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wolfram_language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fourier_formula_worker.cpp)
# The normal-equation kernel is the fit's hot path: vectorised at -O3, never
# contracted into fused multiply-adds, so every build gives the same bits.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/fourier_formula.cpp PROPERTIES
  COMPILE_OPTIONS "-O3;-ffp-contract=off" SKIP_PRECOMPILE_HEADERS ON)
list(APPEND VGR_APP_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/formula_panel.cpp)
