# Files generated at configure time: the version header, the installation
# layout header and, for the sanitiser build, the sanitizers' defaults.
set(VGR_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

# The program's data directory, relative to the directory of the executable:
# ../share/vugra3d with the default installation directories.
set(VGR_DATA_DIRECTORY ${CMAKE_INSTALL_DATADIR}/vugra3d)
file(RELATIVE_PATH VGR_DATA_DIRECTORY_FROM_EXECUTABLE
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${VGR_DATA_DIRECTORY})

configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/version.hpp.in ${VGR_GENERATED_DIR}/vgr_app/version.hpp @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/install_layout.hpp.in
  ${VGR_GENERATED_DIR}/vgr_app/install_layout.hpp @ONLY)
add_library(vgr_generated INTERFACE)
target_include_directories(vgr_generated INTERFACE ${VGR_GENERATED_DIR})

if(VGR_SANITIZE)
  set(VGR_LSAN_SUPPRESSIONS_FILE ${CMAKE_CURRENT_LIST_DIR}/sanitize/lsan.supp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VGR_LSAN_SUPPRESSIONS_FILE})
  file(READ ${VGR_LSAN_SUPPRESSIONS_FILE} VGR_LSAN_SUPPRESSIONS)
  set(VGR_SANITIZER_DEFAULTS_SOURCE ${VGR_GENERATED_DIR}/sanitizer_defaults.cpp)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/sanitizer_defaults.cpp.in ${VGR_SANITIZER_DEFAULTS_SOURCE} @ONLY)
endif()
