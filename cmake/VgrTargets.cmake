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

# Unity build of a test executable: its files compile in batches of eight,
# one translation unit each, which parses the shared headers and instantiates
# the shared templates once per batch. A file stays a translation unit of its
# own when, in a batch, it could change another file's meaning or clash with
# it: it declares at namespace scope (column 0) a name that another file of
# the target declares too (an overload from another file could be chosen
# silently), it names one of GoogleTest's classes as testing::X, which the
# project's fixture namespaces (vgr_app::testing) would hide, it has a
# using-directive or defines a macro, its tests use a fixture of its anonymous
# namespace from outside it, or it skips the precompiled header.
function(vgr_unity_build target)
  if(NOT VGR_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(name_regex "^(struct|class|enum|enum class|union|using) ([A-Za-z_][A-Za-z0-9_]*)( *: | *[{=]| *$)|^[A-Za-z_][A-Za-z0-9_:<>, *&]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *([({=]|$)")
  set(all_names "")
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "${name_regex}")
    set(names "")
    foreach(line ${lines})
      if(line MATCHES "^(namespace|using namespace|return|template) ")
        continue()
      elseif(line MATCHES "${name_regex}")
        list(APPEND names "${CMAKE_MATCH_2}${CMAKE_MATCH_4}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    string(MAKE_C_IDENTIFIER "${source}" key)
    set(names_${key} ${names})
    list(APPEND all_names ${names})
  endforeach()
  foreach(source ${sources})
    string(MAKE_C_IDENTIFIER "${source}" key)
    set(alone OFF)
    foreach(name ${names_${key}})
      set(found ${all_names})
      list(FILTER found INCLUDE REGEX "^${name}$")
      list(LENGTH found count)
      if(count GREATER 1)
        set(alone ON)
        break()
      endif()
    endforeach()
    file(STRINGS ${source} gtest_names REGEX "(^|[^:A-Za-z0-9_])testing::(Test|TestWithParam|Message|TempDir|Environment|UnitTest|TestInfo)[^A-Za-z0-9_]")
    # A using-directive or a macro would reach the files after it.
    file(STRINGS ${source} leaking REGEX "^[ \t]*(using namespace |#[ \t]*define )")
    if(gtest_names OR leaking)
      set(alone ON)
    endif()
    # A fixture of the anonymous namespace with tests outside it: GCC accepts
    # that only in the main file (-Wsubobject-linkage).
    file(READ ${source} text)
    string(FIND "${text}" "\nnamespace {\n" open_at)
    if(open_at GREATER_EQUAL 0)
      string(SUBSTRING "${text}" ${open_at} -1 text)
      string(FIND "${text}" "\n}  // namespace\n" close_at)
      if(close_at GREATER_EQUAL 0)
        string(SUBSTRING "${text}" ${close_at} -1 text)
        if(text MATCHES "\n(TEST_F|TEST_P)\\(")
          set(alone ON)
        endif()
      endif()
    endif()
    # A file that skips the precompiled header (VgrPrecompiledHeaders.cmake).
    get_source_file_property(skips_pch ${source} TARGET_DIRECTORY ${target} SKIP_PRECOMPILE_HEADERS)
    if(skips_pch)
      set(alone ON)
    endif()
    if(alone)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()
