# Warnings for the project's own targets. With VGR_STRICT they are errors, but
# only here, never for third-party headers (which are included as SYSTEM).
function(vgr_project_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(VGR_STRICT)
    target_compile_options(${target} PRIVATE -Werror -Wno-error=deprecated-declarations)
  endif()
  get_target_property(type ${target} TYPE)
  if(VGR_SANITIZE AND type STREQUAL "EXECUTABLE")
    # Every sanitised program carries the leak suppressions, so it also runs
    # clean outside CTest (e.g. vugra3d --check).
    target_sources(${target} PRIVATE ${VGR_SANITIZER_DEFAULTS_SOURCE})
  endif()
endfunction()
