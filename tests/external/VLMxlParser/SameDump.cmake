# Runs "scoretool dump-mxl" on two files and fails unless both succeed with
# the same output. Called as: cmake -DTOOL=... -DA=... -DB=... -P SameDump.cmake
execute_process(COMMAND ${TOOL} dump-mxl ${A} OUTPUT_VARIABLE out_a RESULT_VARIABLE rc_a)
execute_process(COMMAND ${TOOL} dump-mxl ${B} OUTPUT_VARIABLE out_b RESULT_VARIABLE rc_b)
if(NOT rc_a EQUAL 0 OR NOT rc_b EQUAL 0)
  message(FATAL_ERROR "dump-mxl failed: ${rc_a} for ${A}, ${rc_b} for ${B}")
endif()
string(LENGTH "${out_a}" length)
if(length LESS 1000)
  message(FATAL_ERROR "dump of ${A} is too short:\n${out_a}")
endif()
if(NOT out_a STREQUAL out_b)
  message(FATAL_ERROR "the dumps differ:\n${out_a}\n---\n${out_b}")
endif()
