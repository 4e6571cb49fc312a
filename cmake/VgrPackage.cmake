# The Debian package: `cpack -G DEB` in a built tree packs what
# `cmake --install` installs (the programs, the desktop entry, the LQX MIME
# type, the icons, the samples and the Python modules) under /usr. The
# dependencies on shared libraries come from dpkg-shlibdeps (package
# dpkg-dev) reading the packed programs and modules; what they load at run
# time without linking it is named below.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vugra3d)
set(CPACK_PACKAGE_VENDOR "Vugra 3D")
set(CPACK_PACKAGE_CONTACT "Vugra 3D developers <vugra3d@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Triply periodic surfaces of crystal frameworks")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Reads LQX files of periodic surfaces, smooths them by curvature minimisation,\n"
  "thickens them into closed solids (mesh, faceted and NURBS methods, with inversion),\n"
  "fits periodic Fourier formulas and exports STL, STEP and Wolfram Language files.\n"
  "Includes the desktop program vugra3d, the command-line tool vugra3d-engine and\n"
  "the Python modules vgr_v2 and vgr_app.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Qt platform plugins (xcb) are loaded, not linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The Python modules are built for the interpreter of the build machine and
# hand arrays to numpy.
if(DEFINED VGR_PYTHON_VERSION_MAJOR)
  set(version ${VGR_PYTHON_VERSION_MAJOR}.${VGR_PYTHON_VERSION_MINOR})
  math(EXPR next_minor "${VGR_PYTHON_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "python3 (>= ${version}), python3 (<< ${VGR_PYTHON_VERSION_MAJOR}.${next_minor}), python3-numpy")
endif()
# Debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
