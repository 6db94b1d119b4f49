# Runs scenarios twice in separate processes with --digests and compares the
# outputs line by line: a simulation that reads anything outside the world
# (addresses, clocks, the machine) gives itself away here.
# PART chooses one part (short, pools, saving, or a long run's
# scenario:ticks); without it every part runs.
file(MAKE_DIRECTORY ${WORK})
macro(_lab_part _name)
  set(_run_part FALSE)
  if(NOT DEFINED PART OR PART STREQUAL "" OR PART STREQUAL "${_name}")
    set(_run_part TRUE)
  endif()
endmacro()

# Runs the command (ARGN) with its output into the file; fails naming what ran.
function(_lab_digests _file _what)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${_file} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${_what} failed with ${_rc}")
  endif()
endfunction()

# Fails with the message unless both files hold the same.
function(_lab_same _a_file _b_file _message)
  file(READ ${_a_file} _a)
  file(READ ${_b_file} _b)
  if(NOT _a STREQUAL _b)
    message(FATAL_ERROR "${_message}")
  endif()
endfunction()

# The mini scenario runs in a private folder of another name in each process.
# The saving part compares with these runs' digests: it runs them too.
_lab_part(short)
set(_short_run ${_run_part})
_lab_part(saving)
if(_run_part)
  set(_short_run TRUE)
endif()
set(_short_scenarios idle colocate duel crowd mission-won system-victory mini-scenario)
if(NOT _short_run)
  set(_short_scenarios)
endif()
foreach(_s ${_short_scenarios})
  foreach(_run a b)
    _lab_digests(${WORK}/${_s}_${_run}.txt "qel-lab run ${_s} (${_run})" ${QEL_LAB} run ${_s} --ticks 400 --digests)
  endforeach()
  _lab_same(${WORK}/${_s}_a.txt ${WORK}/${_s}_b.txt "${_s}: two processes printed different digests")
  file(READ ${WORK}/${_s}_a.txt _a)
  string(FIND "${_a}" "tick 399 " _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "${_s}: no digest line for tick 399")
  endif()
  # The simulation-settings record's digest is among what the two compared.
  string(REGEX MATCH "\nsimulation [0-9a-f]+\n" _record "${_a}")
  if(NOT _record)
    message(FATAL_ERROR "${_s}: no simulation-settings digest line")
  endif()
endforeach()

# Recycling commands, orders and missions changes no simulation: 2,000 ticks
# with the pools on and off end with the same digests, tick by tick.
_lab_part(pools)
set(_pool_scenarios colocate duel crowd)
if(NOT _run_part)
  set(_pool_scenarios)
endif()
foreach(_s ${_pool_scenarios})
  foreach(_pools on off)
    _lab_digests(${WORK}/${_s}_pools_${_pools}.txt "qel-lab run ${_s} --pools ${_pools}"
                 ${QEL_LAB} run ${_s} --ticks 2000 --digests --pools ${_pools})
  endforeach()
  _lab_same(${WORK}/${_s}_pools_on.txt ${WORK}/${_s}_pools_off.txt "${_s}: the digests differ with the pools off")
endforeach()

# Saving the world on the way changes no simulation: a continuous run that
# also leaves its saves for the saved runs prints the same digests.
_lab_part(saving)
set(_saving_scenarios idle colocate duel crowd)
if(NOT _run_part)
  set(_saving_scenarios)
endif()
foreach(_s ${_saving_scenarios})
  _lab_digests(${WORK}/${_s}_saving.txt "qel-lab run ${_s} saving on the way"
               ${CMAKE_COMMAND} -E env QEL_LAB_CONTINUOUS_OUT=${WORK}/${_s}_saving.digests
               QEL_LAB_CONTINUOUS_SAVES=0,1,2,137,398,399,400 ${QEL_LAB} run ${_s} --ticks 400 --digests)
  _lab_same(${WORK}/${_s}_a.txt ${WORK}/${_s}_saving.txt "${_s}: the digests differ when the run saves on the way")
  if(NOT EXISTS ${WORK}/${_s}_saving.digests.save_137_compact OR NOT EXISTS ${WORK}/${_s}_saving.digests.save_399_text)
    message(FATAL_ERROR "${_s}: the run saving on the way left no saves")
  endif()
endforeach()

# The players' worlds over a long run: eight players with their relations,
# key bodies and starter ships, the battle whose ships change hands, the
# battle its script runs to its VICTORY, the computer players' fleets to
# their end and long after it, and their skirmish to its end.
foreach(_case players-8:5000 capture:5000 scripted-battle:1200 ai-fleets:20000 ai-skirmish:20000)
  _lab_part(${_case})
  if(NOT _run_part)
    continue()
  endif()
  string(REPLACE ":" ";" _parts ${_case})
  list(GET _parts 0 _s)
  list(GET _parts 1 _ticks)
  foreach(_run a b)
    _lab_digests(${WORK}/${_s}_long_${_run}.txt "qel-lab run ${_s} --ticks ${_ticks} (${_run})"
                 ${QEL_LAB} run ${_s} --ticks ${_ticks} --digests)
  endforeach()
  _lab_same(${WORK}/${_s}_long_a.txt ${WORK}/${_s}_long_b.txt "${_s}: two processes printed different digests")
  math(EXPR _last "${_ticks} - 1")
  file(READ ${WORK}/${_s}_long_a.txt _a)
  string(FIND "${_a}" "tick ${_last} " _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "${_s}: no digest line for tick ${_last}")
  endif()
endforeach()
