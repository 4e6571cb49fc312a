# Warnings for the project's own targets; warnings are errors only here, never
# for third-party headers (which are included as SYSTEM).
function(vgr_project_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations)
endfunction()
