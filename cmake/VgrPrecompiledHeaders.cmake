# Precompiled headers: the third-party and standard headers that most files of
# a target include (directly or through the project's headers), parsed once
# per target instead of once per file: the test script's builds are cold
# builds, and parsing these headers is a large share of a small file's compile
# time. (The Python modules have none: pybind11's instantiations dominate.)
#
# A set holds only headers that are safe in front of any file of its targets:
#   - OpenCASCADE's headers only in the OpenCASCADE sets (its Handle macro
#     breaks CGAL's headers; no CGAL file uses a precompiled header);
#   - Qt's headers only for targets whose files all use Qt: its keyword
#     macros (slots, signals, emit) break plain C++ that uses those names;
#   - a file compiled with options of its own (e.g. -O3) skips the header
#     (SKIP_PRECOMPILE_HEADERS), since GCC would not use it anyway.
# GCC 12 forgets the diagnostic pragmas of headers read from a precompiled
# header (GCC bug 64117, fixed in GCC 13): libstdc++'s and Eigen's own
# suppressions of false -Warray-bounds / -Wmaybe-uninitialized reports inside
# them are lost. A file that then fails only with the precompiled header (the
# report points into /usr/include) skips it: vgr_skip_precompiled_headers().
# CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them.

# The standard library headers that nearly every file includes.
set(VGR_PCH_STD <algorithm> <array> <cmath> <cstdint> <filesystem> <functional> <map> <memory>
  <optional> <sstream> <stdexcept> <string> <string_view> <utility> <vector>)
# The engine and everything built on it: the standard library, Eigen, JSON.
set(VGR_PCH_ENGINE ${VGR_PCH_STD} <Eigen/Core> <nlohmann/json.hpp>)
# The application's core: dense solvers and geometry, clocks for the jobs.
set(VGR_PCH_CORE ${VGR_PCH_ENGINE} <chrono> <Eigen/LU> <Eigen/Geometry>)
# The files that include OpenCASCADE headers: its handles, shapes and points.
set(VGR_PCH_OCCT <iostream> <Standard_Handle.hxx> <Standard_Failure.hxx> <gp_Pnt.hxx> <TopoDS.hxx>
  <TopoDS_Shape.hxx> <TopExp_Explorer.hxx> <BRep_Tool.hxx>)
# GoogleTest.
set(VGR_PCH_GTEST <gtest/gtest.h>)

# The files (relative to the current source directory) that compile without
# the precompiled header, for the reason above.
function(vgr_skip_precompiled_headers)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
