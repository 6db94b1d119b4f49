# Shared by the command-line tests of the tools (cmake -P scripts):
# run(ok|fail COMMAND...) runs a tool; "ok" must exit 0, "fail" must exit
# non-zero with a message on stderr. OUT and ERR hold what it printed.
function(run expect)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect STREQUAL "ok" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}${err}")
  elseif(expect STREQUAL "fail" AND rc EQUAL 0)
    message(FATAL_ERROR "should have failed: ${ARGN}\n${out}")
  elseif(expect STREQUAL "fail" AND err STREQUAL "")
    message(FATAL_ERROR "failed without a message: ${ARGN}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
  set(ERR "${err}" PARENT_SCOPE)
endfunction()
