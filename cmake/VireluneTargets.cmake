# One static library per source folder, built from every .cpp file in it that
# is not a test; the *_test.cpp files of the folder form one test program.
#
#   kx_folder_library(NAME <target> DIR <folders...> [DEPS <targets...>] [TEST_DEPS <targets...>])
#
# Sources are globbed with CONFIGURE_DEPENDS, so adding a unit needs no edit here.
function(kx_folder_library)
  cmake_parse_arguments(KX "" "NAME" "DIR;DEPS;TEST_DEPS" ${ARGN})
  set(_all "")
  foreach(_dir IN LISTS KX_DIR)
    file(GLOB _dir_files CONFIGURE_DEPENDS "${_dir}/*.cpp")
    list(APPEND _all ${_dir_files})
  endforeach()
  set(_sources "")
  set(_tests "")
  foreach(_f IN LISTS _all)
    if(_f MATCHES "_test\\.cpp$")
      list(APPEND _tests "${_f}")
    else()
      list(APPEND _sources "${_f}")
    endif()
  endforeach()
  if(_sources)
    add_library(${KX_NAME} STATIC ${_sources})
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
  if(VIRELUNE_BUILD_TESTS AND _tests)
    add_executable(${KX_NAME}_tests ${_tests})
    target_link_libraries(${KX_NAME}_tests PRIVATE ${KX_NAME} ${KX_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${KX_NAME}_tests PRIVATE
      KX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
      KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${KX_NAME}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "VIRELUNE_TEST_BIN_DIR=${CMAKE_BINARY_DIR}")
  endif()
endfunction()
