# The installed program stands on its own: staged into an empty folder (as a
# package build does, so the files do not lie at their prefix either), it
# finds its data next to itself and passes its installation check from any
# working directory.
# Run: cmake -DBUILD_DIR=<build tree> -DSTAGE_DIR=<scratch folder> -P installed_layout_test.cmake
foreach(variable BUILD_DIR STAGE_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${STAGE_DIR}/elsewhere)
set(prefix /opt/vugra3d-layout-test)
set(root ${STAGE_DIR}/root${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE_DIR}/root
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(file bin/vugra3d share/vugra3d/scripts/install-deps.sh share/vugra3d/samples/gyroid.lqx
             share/vugra3d/samples/two_structures.lqx share/applications/vugra3d.desktop)
  if(NOT EXISTS ${root}/${file} OR IS_SYMLINK ${root}/${file} OR IS_DIRECTORY ${root}/${file})
    message(FATAL_ERROR "not installed as a file: ${file}")
  endif()
endforeach()
# The build tree's data folder links to the source tree; an installation
# holds copies.
foreach(folder share/vugra3d share/vugra3d/scripts share/vugra3d/samples)
  if(IS_SYMLINK ${root}/${folder})
    message(FATAL_ERROR "installed as a link: ${folder}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${root}/bin/vugra3d --check
                WORKING_DIRECTORY ${STAGE_DIR}/elsewhere
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "Vugra 3D: all required components are available.\n")
  message(FATAL_ERROR "installed vugra3d --check: status ${status}\n${out}${err}")
endif()
file(REMOVE_RECURSE ${STAGE_DIR})
