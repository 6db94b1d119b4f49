# Runs scenarios twice in separate processes with --digests and compares the
# outputs line by line: a simulation that reads anything outside the world
# (addresses, clocks, the machine) gives itself away here.
file(MAKE_DIRECTORY ${WORK})
foreach(_s idle colocate duel crowd)
  foreach(_run a b)
    execute_process(COMMAND ${QEL_LAB} run ${_s} --ticks 400 --digests
                    OUTPUT_FILE ${WORK}/${_s}_${_run}.txt RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "qel-lab run ${_s} (${_run}) failed with ${_rc}")
    endif()
  endforeach()
  file(READ ${WORK}/${_s}_a.txt _a)
  file(READ ${WORK}/${_s}_b.txt _b)
  if(NOT _a STREQUAL _b)
    message(FATAL_ERROR "${_s}: two processes printed different digests")
  endif()
  string(FIND "${_a}" "tick 399 " _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "${_s}: no digest line for tick 399")
  endif()
endforeach()

# Recycling commands, orders and missions changes no simulation: 2,000 ticks
# with the pools on and off end with the same digests, tick by tick.
foreach(_s colocate duel crowd)
  foreach(_pools on off)
    execute_process(COMMAND ${QEL_LAB} run ${_s} --ticks 2000 --digests --pools ${_pools}
                    OUTPUT_FILE ${WORK}/${_s}_pools_${_pools}.txt RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "qel-lab run ${_s} --pools ${_pools} failed with ${_rc}")
    endif()
  endforeach()
  file(READ ${WORK}/${_s}_pools_on.txt _on)
  file(READ ${WORK}/${_s}_pools_off.txt _off)
  if(NOT _on STREQUAL _off)
    message(FATAL_ERROR "${_s}: the digests differ with the pools off")
  endif()
endforeach()
