# Helpers shared by every module's CMakeLists.txt.
#
#   QM_WIN32 / QM_HOST / QM_FUZZ   which tree is being configured
#   qm_nocrt(target ENTRY sym)     link a shipped module without the C runtime
#   qm_host_test(name SOURCES .. LIBS ..)           GoogleTest on the host
#   qm_wine_test(name SOURCES .. LIBS .. [FRESH] [LABELS ..])
#                                  GoogleTest program run under Wine
#   qm_script_test(name SCRIPT file [ARGS ..] [FRESH])
#                                  shell script test (Wine tree); it gets the
#                                  variables of qm_test_env in its environment
#   qm_fuzz_target(name SOURCES .. LIBS ..)
#                                  libFuzzer target in the fuzz tree; in the
#                                  host tree a replay driver over its seeds
set(QM_WIN32 OFF)
set(QM_HOST OFF)
set(QM_FUZZ OFF)
if(QM_KIND STREQUAL "win32")
  set(QM_WIN32 ON)
elseif(QM_KIND STREQUAL "fuzz")
  set(QM_FUZZ ON)
else()
  set(QM_HOST ON)
endif()

set(QM_SCRIPTS ${CMAKE_SOURCE_DIR}/scripts)
# Host tools used by Wine tests (package builder, script compiler, ...).
set(QM_HOST_TOOLS "${CMAKE_SOURCE_DIR}/build/host/tools" CACHE PATH "host tool binaries")
set(QM_FUZZ_SECONDS 15 CACHE STRING "seconds each fuzz target runs in CTest")

# The bench tree is a host tree without the sanitizers, so that the figures
# benchmarks print are those of code as it runs in use.
option(QM_SANITIZE "host tree built with ASan and UBSan" ON)
if(QM_HOST AND QM_SANITIZE)
  add_compile_options(-Wall -Wextra -fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QM_HOST)
  add_compile_options(-Wall -Wextra)
endif()
if(QM_WIN32)
  add_compile_options(-Wall -Wextra)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QM_SCRIPTS}/wine-run")
endif()
if(QM_FUZZ)
  add_compile_options(-g -O1 -fsanitize=fuzzer-no-link,address,undefined)
endif()

if((QM_HOST OR QM_WIN32) AND NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(QM_HOST)
    # GoogleTest itself is built without the sanitizers' noise in its targets.
    target_compile_options(gtest PRIVATE -w)
  endif()
endif()
include(GoogleTest)

# Environment every test of the Wine tree sees.
set(QM_TEST_ENV
  "QM_BUILD=${CMAKE_BINARY_DIR}"
  "QM_SOURCE=${CMAKE_SOURCE_DIR}"
  "QM_SCRIPTS=${QM_SCRIPTS}"
  "QM_HOST_TOOLS=${QM_HOST_TOOLS}")

function(qm_nocrt target)
  cmake_parse_arguments(A "" "ENTRY" "" ${ARGN})
  target_compile_options(${target} PRIVATE -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-tree-loop-distribute-patterns
    -mno-stack-arg-probe -fno-stack-protector -Os)
  target_link_options(${target} PRIVATE -nostdlib -e ${A_ENTRY} -Wl,--file-alignment,512
    -Wl,--section-alignment,4096 -s)
endfunction()

function(qm_host_test name)
  if(NOT QM_HOST)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} gtest gtest_main gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS host)
endfunction()

# The environment and time limit of a Wine or script test, from the parsed
# arguments A_ENV, A_FRESH and A_TIMEOUT: sets env and A_TIMEOUT (a macro, so
# in the caller's scope).
macro(qm_test_settings)
  set(env ${QM_TEST_ENV} ${A_ENV})
  if(A_FRESH)
    list(APPEND env "QM_WINE_FRESH=1")
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
endmacro()

function(qm_wine_test name)
  if(NOT QM_WIN32)
    return()
  endif()
  cmake_parse_arguments(A "FRESH" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} gtest gtest_main gmock)
  qm_test_settings()
  # One CTest entry per program: a Wine start costs more than a host start.
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${A_TIMEOUT}
    LABELS "wine;${A_LABELS}")
endfunction()

function(qm_script_test name)
  cmake_parse_arguments(A "FRESH" "SCRIPT;TIMEOUT" "ARGS;LABELS;ENV" ${ARGN})
  qm_test_settings()
  add_test(NAME ${name} COMMAND bash ${A_SCRIPT} ${A_ARGS})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${A_TIMEOUT}
    LABELS "${QM_KIND};${A_LABELS}")
endfunction()

function(qm_fuzz_target name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(QM_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
      $<TARGET_FILE:${name}> -max_total_time=${QM_FUZZ_SECONDS} -timeout=10
      -rss_limit_mb=2048 -print_final_stats=1 ${corpus} ${A_SEEDS})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300
      FIXTURES_REQUIRED ${name}_corpus)
    add_test(NAME ${name}_corpus COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus})
    set_tests_properties(${name}_corpus PROPERTIES FIXTURES_SETUP ${name}_corpus)
  elseif(QM_HOST)
    # The same entry point, replayed over the seeds under ASan/UBSan with g++.
    add_executable(${name}_replay ${A_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cc)
    target_link_libraries(${name}_replay PRIVATE ${A_LIBS})
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${A_SEEDS})
    set_tests_properties(${name}_replay PROPERTIES LABELS host)
  endif()
endfunction()

# A shipped module built for size: its own objects and those of every
# library of the project it links, each function in a section of its own,
# so that the linker drops what nothing calls; with OS, all of them
# optimised for size. Called once for each module, at the end of the tree.
# (No data sections: mingw's GCC then places zero-filled objects in .data,
# where they take room in the file.)
function(qm_ship_small target)
  cmake_parse_arguments(A "OS" "" "" ${ARGN})
  set(flags -ffunction-sections)
  if(A_OS)
    list(APPEND flags -Os)
  endif()
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    get_target_property(type ${t} TYPE)
    if(imported OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    target_compile_options(${t} PRIVATE ${flags})
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(libs)
      list(APPEND queue ${libs})
    endif()
  endwhile()
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  list(JOIN seen " " seen)
  message(STATUS "${target} built for size: ${seen}")
endfunction()
