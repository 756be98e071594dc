# The ctest entries of a GoogleTest program, one per test suite: ctest reads
# them through the program's include file (vl_tests in VLHelpers.cmake),
# which calls vl_write_gtest_suites when the program is newer than the list
# it wrote last.
#
# A suite's tests run in one process, one after another: a test program
# starts once per suite instead of once per test (the start of a program
# built with the sanitizers costs a few tenths of a second, most of it in the
# kernel, and a GL test's start makes an EGL context), and the output names
# every test ("[ RUN      ] Suite.Test", "[  FAILED  ] Suite.Test"). The
# suites given as ALONE keep one entry per test, each in a process of its
# own: their tests rely on being the first of their kind in the process.
#
# vl_write_gtest_suites(PROGRAM path WORKING_DIRECTORY dir OUTPUT file
#                       [PROPERTIES name value...] [ALONE suites...])

# ctest reads this with its own defaults: if(IN_LIST) needs the policy,
# which the function keeps from its definition.
cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)

function(vl_write_gtest_suites)
  cmake_parse_arguments(A "" "PROGRAM;WORKING_DIRECTORY;OUTPUT" "PROPERTIES;ALONE" ${ARGN})
  execute_process(COMMAND "${A_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${A_WORKING_DIRECTORY}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error RESULT_VARIABLE status
                  TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${A_PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${listing_error}")
  endif()

  # The listing: "Suite." (with "  # TypeParam = ..." for a typed suite),
  # then its tests indented by two spaces ("  Test  # GetParam() = ...").
  # Other lines (the main function's greeting) are not part of it.
  set(suites "")
  set(suite "")
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(tests_of_${suite} "")
    elseif(suite AND line MATCHES "^  ([^ #]+)")
      list(APPEND tests_of_${suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(properties "")
  foreach(word IN LISTS A_PROPERTIES)
    string(APPEND properties " [==[${word}]==]")
  endforeach()
  set(content "# Written by vl_write_gtest_suites for ${A_PROGRAM}.\n")
  macro(_vl_add_entry name filter)
    string(APPEND content
      "add_test([==[${name}]==] [==[${A_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${A_WORKING_DIRECTORY}]==]"
      "${properties})\n")
  endmacro()
  foreach(suite IN LISTS suites)
    if(suite IN_LIST A_ALONE)
      foreach(test IN LISTS tests_of_${suite})
        _vl_add_entry("${suite}.${test}" "${suite}.${test}")
      endforeach()
    else()
      _vl_add_entry("${suite}.*" "${suite}.*")
    endif()
  endforeach()
  file(WRITE "${A_OUTPUT}" "${content}")
endfunction()

cmake_policy(POP)
