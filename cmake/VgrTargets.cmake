# Warnings for the project's own targets. With VGR_STRICT they are errors, but
# only here, never for third-party headers (which are included as SYSTEM).
function(vgr_project_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(VGR_STRICT)
    target_compile_options(${target} PRIVATE -Werror -Wno-error=deprecated-declarations)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      # GCC 12's optimiser reports std::string's own copies inside libstdc++
      # (e.g. "text" + std::string&&) as overlapping or oversized (GCC bugs
      # 105329, 105651), and a container's freed buffer in new_allocator.h as
      # used after free; all seen at -O3 only. They stay warnings, only with
      # GCC 12.
      target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=stringop-overflow
        -Wno-error=use-after-free)
    endif()
  endif()
  get_target_property(type ${target} TYPE)
  if(VGR_SANITIZE AND type STREQUAL "EXECUTABLE")
    # Every sanitised program carries the leak suppressions, so it also runs
    # clean outside CTest (e.g. vugra3d --check).
    target_sources(${target} PRIVATE ${VGR_SANITIZER_DEFAULTS_SOURCE})
  endif()
endfunction()
