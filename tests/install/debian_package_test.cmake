# The Debian package of a built tree: cpack builds it, its contents and
# dependencies are listed, and its programs (and Python modules) run from the
# package's files extracted into an empty folder, away from the build tree.
# Run: cmake -DBUILD_DIR=<build tree> -DSTAGE_DIR=<scratch folder> -DCPACK=<cpack>
#            [-DPYTHON=<interpreter>] -P debian_package_test.cmake
foreach(variable BUILD_DIR STAGE_DIR CPACK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${STAGE_DIR}/elsewhere)

function(run)
  cmake_parse_arguments(PARSE_ARGV 0 RUN "" "OUT;WORKING_DIRECTORY" "COMMAND")
  if(NOT RUN_WORKING_DIRECTORY)
    set(RUN_WORKING_DIRECTORY ${STAGE_DIR}/elsewhere)
  endif()
  execute_process(COMMAND ${RUN_COMMAND} WORKING_DIRECTORY ${RUN_WORKING_DIRECTORY}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(JOIN " " command ${RUN_COMMAND})
    message(FATAL_ERROR "${command}: status ${status}\n${out}${err}")
  endif()
  set(${RUN_OUT} "${out}" PARENT_SCOPE)
endfunction()

run(COMMAND ${CPACK} -G DEB -B ${STAGE_DIR}/package --config ${BUILD_DIR}/CPackConfig.cmake
    WORKING_DIRECTORY ${BUILD_DIR} OUT ignored)
file(GLOB packages ${STAGE_DIR}/package/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package, found: ${packages}")
endif()
set(package ${packages})

run(COMMAND dpkg-deb --contents ${package} OUT contents)
set(expected usr/bin/vugra3d usr/bin/vugra3d-engine usr/share/applications/vugra3d.desktop
             usr/share/mime/packages/vugra3d-lqx.xml usr/share/icons/hicolor/48x48/apps/vugra3d.png
             usr/share/icons/hicolor/256x256/apps/vugra3d.png usr/share/icons/hicolor/scalable/apps/vugra3d.svg
             usr/share/vugra3d/samples/gyroid.lqx usr/share/vugra3d/scripts/install-deps.sh)
if(DEFINED PYTHON)
  list(APPEND expected "usr/lib/python3[.0-9]*/dist-packages/vgr_v2[.a-z0-9_-]*\\.so"
                       "usr/lib/python3[.0-9]*/dist-packages/vgr_app[.a-z0-9_-]*\\.so")
endif()
foreach(path ${expected})
  if(NOT contents MATCHES " \\./${path}\n")
    message(FATAL_ERROR "not in the package: ${path}\n${contents}")
  endif()
endforeach()

# Dependencies derived from the linked libraries, plus the loaded plugins.
run(COMMAND dpkg-deb --field ${package} Package Depends OUT fields)
foreach(dependency "Package: vugra3d\n" "libc6 " "libqt6widgets6 " "libvtk9" "libocct-" "qt6-qpa-plugins")
  string(FIND "${fields}" "${dependency}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "package fields lack '${dependency}':\n${fields}")
  endif()
endforeach()

set(root ${STAGE_DIR}/root)
run(COMMAND dpkg-deb -x ${package} ${root} OUT ignored)
run(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${root}/usr/bin/vugra3d --check OUT out)
if(NOT out STREQUAL "Vugra 3D: all required components are available.\n")
  message(FATAL_ERROR "packaged vugra3d --check printed: ${out}")
endif()
run(COMMAND ${root}/usr/bin/vugra3d-engine info ${root}/usr/share/vugra3d/samples/gyroid.lqx OUT out)
if(NOT out MATCHES "^\\{\"path\": \"${root}/usr/share/vugra3d/samples/gyroid.lqx\", \"surfaces\": \\[\\{\"name\": \"gyroid")
  message(FATAL_ERROR "packaged vugra3d-engine info printed: ${out}")
endif()
if(DEFINED PYTHON)
  file(GLOB module_dirs LIST_DIRECTORIES true ${root}/usr/lib/python3*/dist-packages)
  run(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${module_dirs} PYTHONDONTWRITEBYTECODE=1 ${PYTHON} -c
              "import vgr_v2, vgr_app; print(vgr_v2.__file__); print(vgr_app.__file__)" OUT out)
  if(NOT out MATCHES "^${module_dirs}/vgr_v2[^\n]*\n${module_dirs}/vgr_app")
    message(FATAL_ERROR "the Python modules were not loaded from the package: ${out}")
  endif()
endif()
file(REMOVE_RECURSE ${STAGE_DIR})
