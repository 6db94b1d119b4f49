# Saves a scenario at every STEP-th tick from FIRST to LAST in the given
# stream form, reloads it into a fresh world and lets the runner compare the
# rest of the run with the continuous one, tick by tick. Lists every tick
# whose reload went another way.
set(_failed "")
foreach(_at RANGE ${FIRST} ${LAST} ${STEP})
  execute_process(COMMAND ${QEL_LAB} run ${SCENARIO} --save-at ${_at} --form ${FORM}
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    string(REGEX MATCH "result: [^\n]*" _result "${_out}")
    list(APPEND _failed "${_at} (${_result})")
  endif()
endforeach()
if(_failed)
  string(REPLACE ";" "\n  " _list "${_failed}")
  message(FATAL_ERROR "${SCENARIO} saved in the ${FORM} form did not continue as the continuous run at:\n  ${_list}")
endif()
