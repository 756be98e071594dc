# Small helpers shared by every folder's CMakeLists.txt.

# vl_library(NAME [SOURCES files...] [DEPS targets...] [PRIVATE_DEPS targets...])
# A static library of the folder's *.cpp and *.c files (or the given sources),
# with the folder itself as its public include directory.
function(vl_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  if(NOT A_SOURCES)
    # A folder whose first sources have not arrived yet (or headers only).
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS} ${A_PRIVATE_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# vl_test_support(): the interface target vl_test_support every test program
# links: tests/support on the include path ("VLTestSupport.h") and the folders
# the tests read, VL_SOURCE_DIR (project root), VL_FIXTURES_DIR (tests/fixtures)
# and VL_TESTDATA_DIR (../shared/testdata, absent in a clone of the project
# alone: VL_REQUIRE_TESTDATA skips a test that needs it). Libraries of test
# helpers link it too.
function(vl_test_support)
  if(TARGET vl_test_support)
    return()
  endif()
  add_library(vl_test_support INTERFACE)
  target_include_directories(vl_test_support INTERFACE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(vl_test_support INTERFACE
    VL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VL_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    VL_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata")
endfunction()

# vl_test_pch(): with VL_PCH on, the program vl_test_pch, whose precompiled
# header every test program reuses (REUSE_FROM): GoogleTest and the standard
# headers the tests include most: reading them as text is about a quarter
# of the compile time of the test programs' files (sanitizer build, -Og);
# loading them precompiled costs a fraction of that. Headers only: a test
# file still includes what it uses, and compiles the same without them (a
# build with VL_PCH off). The program is made in the first test folder, so
# its options are a test program's (GCC takes a precompiled header only
# where the options that matter match, and says so with -Winvalid-pch).
set(VL_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
  <random> <set> <sstream> <string> <thread> <utility> <vector>)
function(vl_test_pch)
  if(TARGET vl_test_pch)
    return()
  endif()
  vl_test_support()
  set(source ${CMAKE_BINARY_DIR}/vl_test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Owns the test programs' precompiled header (vl_test_pch in cmake/VLHelpers.cmake).\n")
  add_executable(vl_test_pch ${source})
  target_link_libraries(vl_test_pch PRIVATE vl_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # Some test programs are compiled with -pthread (GTK's and WebKit's flags),
  # which defines _REENTRANT, and a precompiled header made without it is not
  # taken there: every test program has it (it changes nothing else here).
  target_compile_options(vl_test_pch PRIVATE -pthread)
  foreach(header IN LISTS VL_TEST_PCH_HEADERS)
    target_precompile_headers(vl_test_pch PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
endfunction()

# vl_add_test_dir(DIR [BINARY_DIR]): add_subdirectory for a folder under
# tests/, which starts with VL_TEST_COMPILE_OPTIONS added to the options the
# calling folder has (a folder takes its parent's when it is added).
macro(vl_add_test_dir dir)
  get_directory_property(_vl_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_vl_options};${VL_TEST_COMPILE_OPTIONS}")
  add_subdirectory(${dir} ${ARGN})
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_vl_options}")
endmacro()

# vl_tests(NAME [SOURCES files...] DEPS targets... [PROPERTIES name value...]
#          [ALONE suites...])
# One GoogleTest executable NAME of the folder's *.cpp files. Each test suite
# becomes a CTest test "Suite.*" whose cases run in one process
# (VLGTestSuites.cmake); the suites named ALONE keep a CTest test "Suite.Test"
# per case, each in a process of its own (a case that must be the first of
# its kind in the process). The test properties given (RUN_SERIAL, TIMEOUT)
# go to every one. In a ThreadSanitizer build every case is a CTest test of
# its own, as test.sh picks that stage's cases by name.
# Tests run with the folder as working directory and
# VL_SOURCE_DIR pointing at the project root, so they can find tests/fixtures
# and ../shared/testdata (see vl_test_support).
# A ThreadSanitizer build given VL_TSAN_SOURCES (file names, as test.sh gives
# them) makes each program that has listed files of those files only, so the
# ThreadSanitizer stage compiles no test it does not run; a program without
# listed files keeps all of them (it is not built there, but its folder may
# still add to it).
function(vl_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PROPERTIES;ALONE" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(VL_TSAN AND VL_TSAN_SOURCES)
    set(listed "")
    foreach(source IN LISTS A_SOURCES)
      get_filename_component(file_name ${source} NAME)
      if(file_name IN_LIST VL_TSAN_SOURCES)
        list(APPEND listed ${source})
      endif()
    endforeach()
    if(listed)
      set(A_SOURCES ${listed})
    endif()
  endif()
  if(NOT A_SOURCES)
    return()
  endif()
  vl_test_support()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} vl_test_support
                        GTest::gtest GTest::gmock GTest::gtest_main)
  if(VL_PCH)
    vl_test_pch()
    target_precompile_headers(${name} REUSE_FROM vl_test_pch)
    target_compile_options(${name} PRIVATE -pthread)
  endif()
  if(VL_SANITIZE)
    # Every test runs in a process of its own, and a position-independent
    # test program with the sanitizers' data is relocated afresh at each
    # start (some 850 000 relocations for the scene tests): linked at a
    # fixed address, a start costs about a third less. The code under test
    # is compiled as everywhere else.
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  if(VL_TSAN)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "VL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${A_PROPERTIES})
    return()
  endif()
  # The list of suites is made when ctest runs, once the program is built
  # (and again whenever it is newer than the list), as gtest_discover_tests
  # does in its PRE_TEST mode.
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  set(arguments "")
  foreach(word PROGRAM "$<TARGET_FILE:${name}>" WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               OUTPUT "${suites_file}" PROPERTIES ENVIRONMENT "VL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ${A_PROPERTIES} ALONE ${A_ALONE})
    string(APPEND arguments " [==[${word}]==]")
  endforeach()
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${name}>\")\n"
    "  if(NOT EXISTS \"${suites_file}\" OR NOT \"${suites_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${name}>\" OR\n"
    "     NOT \"${suites_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include(\"${PROJECT_SOURCE_DIR}/cmake/VLGTestSuites.cmake\")\n"
    "    vl_write_gtest_suites(${arguments})\n"
    "  endif()\n"
    "  include(\"${suites_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# vl_window_tests_first(): the tests of the calling folder that take turns
# at the virtual X server (RESOURCE_LOCK xvfb), as the folder has them when
# it ends, get a COST of 100 unless they have one. A run with no timings of
# its own (a fresh clone: CI) orders its tests by COST, then as they were
# added; the window tests come last there, and would take their turns one
# by one after the rest, beside an idle core. Started first, they take
# their turns from the run's start on, while the other tests fill the other
# cores.
function(vl_window_tests_first)
  cmake_language(DEFER CALL _vl_window_tests_first)
endfunction()
function(_vl_window_tests_first)
  get_directory_property(tests TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} RESOURCE_LOCK locks)
    get_test_property(${test} COST cost)
    if("xvfb" IN_LIST locks AND NOT cost)
      set_tests_properties(${test} PROPERTIES COST 100)
    endif()
  endforeach()
endfunction()

# vl_fuzzer(NAME SOURCES files... DEPS targets...): a libFuzzer target (VL_FUZZ builds only).
function(vl_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# vl_benchmark(NAME SOURCES files... DEPS targets...): a Google Benchmark program.
function(vl_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# vl_command_test(NAME name COMMAND program args...
#                 [STATUS n] [OUTPUT regex...] [FILES paths...] [NO_FILES paths...]
#                 [TESTDATA relative] [ENVIRONMENT var=value...] [TIMEOUT seconds])
# A test that runs one command and checks, in one script
# (cmake/VLCommandTest.cmake), everything it claims:
# - its exit status is n (default 0);
# - its standard output and error together match every OUTPUT regex (CMake
#   regular expressions, as string(REGEX) takes them);
# - every one of FILES exists afterwards and is not empty, and none of
#   NO_FILES exists (both are removed before the run): the output a command
#   must write, and the output a refused command must not leave behind.
# PASS_REGULAR_EXPRESSION is never set: ctest would then ignore the exit status.
# The program is a path or a generator expression ($<TARGET_FILE:tool> for a
# program built here); arguments may hold generator expressions too.
#
# Command tests that read the shared test data (../shared/testdata beside the
# project, absent in a clone of the project alone) name the path they read
# with TESTDATA, relative to that folder. The check is made when the test
# runs, so the folder may appear or go after configuring: when the path is
# absent the script prints one line, "shared test data absent: <path>", and
# the test is reported as skipped (SKIP_REGULAR_EXPRESSION on that line);
# when it is there the test runs in full. GoogleTest programs decide the same
# with VL_REQUIRE_TESTDATA (tests/support/VLTestSupport.h).
function(vl_command_test)
  cmake_parse_arguments(A "" "NAME;STATUS;TESTDATA;TIMEOUT"
                        "COMMAND;OUTPUT;FILES;NO_FILES;ENVIRONMENT" ${ARGN})
  if(NOT A_NAME OR NOT A_COMMAND)
    message(FATAL_ERROR "vl_command_test needs NAME and COMMAND")
  endif()
  if(NOT DEFINED A_STATUS)
    set(A_STATUS 0)
  endif()
  # Every value goes into the generated script as a bracket argument, taken
  # verbatim (semicolons, quotes and backslashes included); the newline after
  # the opening bracket is dropped when the script is read, so a value that
  # starts with a newline keeps it.
  set(quote_open "[==[\n")
  set(quote_close "]==]")
  macro(_vl_quoted out value)
    string(FIND "${value}" "${quote_close}" _vl_at)
    if(NOT _vl_at EQUAL -1)
      message(FATAL_ERROR "vl_command_test ${A_NAME}: an argument holds ${quote_close}")
    endif()
    set(${out} "${quote_open}${value}${quote_close}")
  endmacro()

  set(run "")
  foreach(arg IN LISTS A_COMMAND)
    _vl_quoted(q "${arg}")
    string(APPEND run " ${q}")
  endforeach()

  set(spec "# Generated by vl_command_test for the test ${A_NAME}.\n")
  _vl_quoted(q "${A_STATUS}")
  string(APPEND spec "set(VL_STATUS ${q})\n")
  if(A_TESTDATA)
    _vl_quoted(q "${PROJECT_SOURCE_DIR}/../shared/testdata/${A_TESTDATA}")
    string(APPEND spec "set(VL_TESTDATA ${q})\n")
  endif()
  set(index 0)
  foreach(re IN LISTS A_OUTPUT)
    _vl_quoted(q "${re}")
    string(APPEND spec "set(VL_OUTPUT_${index} ${q})\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND spec "set(VL_OUTPUT_COUNT ${index})\n")
  foreach(kind FILES NO_FILES)
    set(index 0)
    foreach(path IN LISTS A_${kind})
      _vl_quoted(q "${path}")
      string(APPEND spec "set(VL_${kind}_${index} ${q})\n")
      math(EXPR index "${index} + 1")
    endforeach()
    string(APPEND spec "set(VL_${kind}_COUNT ${index})\n")
  endforeach()
  string(APPEND spec "macro(vl_run_command)\n  execute_process(COMMAND${run}\n"
                     "    RESULT_VARIABLE vl_status OUTPUT_VARIABLE vl_output ERROR_VARIABLE vl_output)\n"
                     "endmacro()\n")
  string(MAKE_C_IDENTIFIER "${A_NAME}" file_name)
  set(spec_file ${CMAKE_CURRENT_BINARY_DIR}/command-tests/${file_name}.cmake)
  file(GENERATE OUTPUT ${spec_file} CONTENT "${spec}")

  add_test(NAME ${A_NAME}
           COMMAND ${CMAKE_COMMAND} -DVL_SPEC=${spec_file} -P ${PROJECT_SOURCE_DIR}/cmake/VLCommandTest.cmake)
  set_tests_properties(${A_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "shared test data absent: ")
  if(A_ENVIRONMENT)
    set_tests_properties(${A_NAME} PROPERTIES ENVIRONMENT "${A_ENVIRONMENT}")
  endif()
  if(A_TIMEOUT)
    set_tests_properties(${A_NAME} PROPERTIES TIMEOUT ${A_TIMEOUT})
  endif()
endfunction()
