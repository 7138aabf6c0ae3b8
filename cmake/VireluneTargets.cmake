# One static library per source folder, built from every .cpp file in it that
# is not a test; the *_test.cpp files of the folder form one test program.
#
#   kx_folder_library(NAME <target> DIR <folders...> [DEPS <targets...>] [TEST_DEPS <targets...>]
#                     [TEST_ENV <VAR=value...>])
#
# TEST_ENV is set for every shard of the folder's test program.
# Sources are globbed with CONFIGURE_DEPENDS, so adding a unit needs no edit here.

# A test program is registered with CTest as a few shards, each one process
# running its share of the program's tests (gtest's own sharding), instead of
# one process per test: under ASan the start of a process costs more than most
# tests. The shards of a program run side by side under ctest -j; a program
# gets one shard per VIRELUNE_TEST_FILES_PER_SHARD test files, so that a shard
# stays short as the program grows.
set(VIRELUNE_TEST_FILES_PER_SHARD 5 CACHE STRING "Test files per CTest entry (gtest shard) of a test program")
# Generous: a shard runs a hundred tests or more, on a loaded two-core machine too.
set(VIRELUNE_TEST_TIMEOUT 1500 CACHE STRING "Time-out of one test shard, in seconds")
# Every test file includes gtest, whose parse is a third of the file's build
# time; a precompiled header per test program takes it once.
option(VIRELUNE_TEST_PCH "Precompile gtest and the common standard headers for the test programs" ON)
# A test program is compiled in unity batches: a batch of test files is one
# unit, so the headers are read and the templates they instantiate (gtest's,
# the standard library's, the fixtures') are generated once a batch instead
# of once a file. Under the sanitizers the generated code is most of a test
# unit's build time: batches of 8 take the whole sanitized build from 3,439
# to 1,959 CPU seconds, and 16 take another sixth off the larger programs'
# (32 a little more, but an edit then rebuilds twice as many test files).
# The files of a batch share one unit, so two test files of one program never
# declare a file-local name alike (see docs/building-and-testing.md); 0 builds each
# test file alone.
set(VIRELUNE_TEST_UNITY_BATCH 16 CACHE STRING "Test files per unity batch of a test program (0: no unity build)")
# The standard headers are nine tenths of what a library unit parses (an
# engine unit reads some 60,000 lines of them), so each library of four units
# or more precompiles them too, about a third off the build of a unit. It is
# on in every tree alike: a unit that forgets one of these includes builds the
# same everywhere. (Unity batches would save more, but many units of one
# folder keep file-local helpers of the same names.)
option(VIRELUNE_LIBRARY_PCH "Precompile the common standard headers for the libraries" ON)
set(KX_STD_PCH_HEADERS <algorithm> <array> <cmath> <cstdint> <deque> <functional> <limits> <map> <memory>
    <optional> <set> <string> <string_view> <tuple> <unordered_map> <unordered_set> <utility> <vector>)

#   kx_library_pch(<target>)
#
# Precompiles the common standard headers for <target> when it has four
# units or more (below that the header's own build costs more than it saves).
function(kx_library_pch target)
  get_target_property(_sources ${target} SOURCES)
  list(LENGTH _sources _count)
  if(VIRELUNE_LIBRARY_PCH AND _count GREATER_EQUAL 4)
    target_precompile_headers(${target} PRIVATE ${KX_STD_PCH_HEADERS})
  endif()
endfunction()

#   kx_add_test_program(<target> [SHARDS <n>] [ENVIRONMENT <VAR=value...>])
#
# Registers <target> as <n> CTest entries named <target>.<i>/<n>; without
# SHARDS, <n> follows the number of the program's source files. On failure
# ctest --output-on-failure prints the shard's gtest output, whose last lines
# name every failed test; one test runs alone with
# <target> --gtest_filter=<Suite>.<Test>.
function(kx_add_test_program target)
  cmake_parse_arguments(KX "" "SHARDS" "ENVIRONMENT" ${ARGN})
  get_target_property(_sources ${target} SOURCES)
  list(LENGTH _sources _files)
  if(NOT KX_SHARDS)
    math(EXPR KX_SHARDS "(${_files} + ${VIRELUNE_TEST_FILES_PER_SHARD} - 1) / ${VIRELUNE_TEST_FILES_PER_SHARD}")
    if(KX_SHARDS LESS 1)
      set(KX_SHARDS 1)
    endif()
  endif()
  if(VIRELUNE_SANITIZE)
    # The test files themselves are compiled without the undefined-behaviour
    # instrumentation, which about doubles their build time; the code under
    # test keeps both sanitizers and the program links both run-times.
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  if(VIRELUNE_TEST_PCH)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> ${KX_STD_PCH_HEADERS})
  endif()
  if(VIRELUNE_TEST_UNITY_BATCH GREATER 0 AND _files GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${VIRELUNE_TEST_UNITY_BATCH})
  endif()
  set(_environment GTEST_TOTAL_SHARDS=${KX_SHARDS} GTEST_COLOR=no ${KX_ENVIRONMENT})
  math(EXPR _last "${KX_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    set(_test "${target}.${_n}/${KX_SHARDS}")
    add_test(NAME ${_test} COMMAND ${target})
    set_tests_properties(${_test} PROPERTIES
      ENVIRONMENT "${_environment};GTEST_SHARD_INDEX=${_i}"
      TIMEOUT ${VIRELUNE_TEST_TIMEOUT}
      LABELS ${target})
  endforeach()
endfunction()

function(kx_folder_library)
  cmake_parse_arguments(KX "NO_TESTS" "NAME" "DIR;DEPS;TEST_DEPS;TEST_ENV" ${ARGN})
  set(_all "")
  foreach(_dir IN LISTS KX_DIR)
    file(GLOB _dir_files CONFIGURE_DEPENDS "${_dir}/*.cpp")
    list(APPEND _all ${_dir_files})
  endforeach()
  set(_sources "")
  foreach(_f IN LISTS _all)
    if(NOT _f MATCHES "_test\\.cpp$")
      list(APPEND _sources "${_f}")
    endif()
  endforeach()
  if(_sources)
    add_library(${KX_NAME} STATIC ${_sources})
    kx_library_pch(${KX_NAME})
    target_include_directories(${KX_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(KX_DEPS)
      target_link_libraries(${KX_NAME} PUBLIC ${KX_DEPS})
    endif()
  else()
    # A folder whose units are all headers so far.
    add_library(${KX_NAME} INTERFACE)
    target_include_directories(${KX_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    if(KX_DEPS)
      target_link_libraries(${KX_NAME} INTERFACE ${KX_DEPS})
    endif()
  endif()
  if(NOT KX_NO_TESTS)
    kx_folder_tests(NAME ${KX_NAME} DIR ${KX_DIR} TEST_DEPS ${KX_TEST_DEPS} TEST_ENV ${KX_TEST_ENV})
  endif()
endfunction()

# The test program <NAME>_tests of the *_test.cpp files of the folders, linked
# with the library <NAME> and the test dependencies; kx_folder_library makes
# it for its folders unless told NO_TESTS (a library split into one library
# per folder keeps one test program for all of them).
function(kx_folder_tests)
  cmake_parse_arguments(KX "" "NAME" "DIR;TEST_DEPS;TEST_ENV" ${ARGN})
  set(_tests "")
  foreach(_dir IN LISTS KX_DIR)
    file(GLOB _dir_tests CONFIGURE_DEPENDS "${_dir}/*_test.cpp")
    list(APPEND _tests ${_dir_tests})
  endforeach()
  if(VIRELUNE_BUILD_TESTS AND _tests)
    add_executable(${KX_NAME}_tests ${_tests})
    target_link_libraries(${KX_NAME}_tests PRIVATE ${KX_NAME} ${KX_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${KX_NAME}_tests PRIVATE
      KX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
      KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    kx_add_test_program(${KX_NAME}_tests ENVIRONMENT "VIRELUNE_TEST_BIN_DIR=${CMAKE_BINARY_DIR}" ${KX_TEST_ENV})
  endif()
endfunction()

# The layers call only downwards. kx_layer_checks(<libs...>) adds, for each
# library, a program that links every object of it (whole archive) against
# the libraries it depends on and nothing else: a call into a layer above
# leaves a symbol unresolved and fails the build. The programs are built with
# everything else and never run.
function(kx_layer_checks)
  foreach(_lib IN LISTS ARGN)
    add_executable(${_lib}_layer_check ${PROJECT_SOURCE_DIR}/cmake/kx_layer_check_main.cpp)
    target_link_libraries(${_lib}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_lib}>")
  endforeach()
endfunction()

# A layer includes no header of a folder above it.
#   kx_include_layer_check(<target> LAYER <folder of src> MAY <folders of src...>)
# reads every source file below src/<folder> (cmake/kx_include_layers.py)
# before <target> builds, so an include of a folder other than the layer's own
# and the MAY folders fails the build of the target and of all that links it.
function(kx_include_layer_check target)
  cmake_parse_arguments(KX "" "LAYER" "MAY" ${ARGN})
  set(_dir ${PROJECT_SOURCE_DIR}/src/${KX_LAYER})
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${_dir}/*.h ${_dir}/*.cpp ${_dir}/*.h.in)
  string(REPLACE "/" "_" _name ${KX_LAYER})
  set(_stamp ${CMAKE_BINARY_DIR}/include_layers/${_name}.stamp)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${KX_PYTHON3} ${PROJECT_SOURCE_DIR}/cmake/kx_include_layers.py --src ${PROJECT_SOURCE_DIR}/src
      --layer ${KX_LAYER} --may ${KX_MAY} --stamp ${_stamp}
    DEPENDS ${_files} ${PROJECT_SOURCE_DIR}/cmake/kx_include_layers.py
    COMMENT "Checking that src/${KX_LAYER} includes no folder above it"
    VERBATIM)
  add_custom_target(${_name}_include_layer_check DEPENDS ${_stamp})
  add_dependencies(${target} ${_name}_include_layer_check)
endfunction()
