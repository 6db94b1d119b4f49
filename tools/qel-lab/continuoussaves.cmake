# The saves a continuous run leaves for its saved runs: a saved run reloads
# the one of its tick into a fresh world; without it, or with one that names
# another run, it saves the world itself; a damaged one fails and names its
# tick. A sweep runs its own continuous run once and saves for itself: the
# continuous run's files do not touch it.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(_digests ${WORK}/queues.digests)

function(_lab_run _expect_rc _out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QEL_LAB_CONTINUOUS=${_digests} QEL_LAB_CONTINUOUS_SAVES=0,50,100,120,137,140
                          ${QEL_LAB} run queues ${ARGN}
                  OUTPUT_VARIABLE _o ERROR_VARIABLE _e RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL _expect_rc)
    message(FATAL_ERROR "qel-lab run queues ${ARGN} exited with ${_rc}, not ${_expect_rc}:\n${_o}${_e}")
  endif()
  set(${_out} "${_o}" PARENT_SCOPE)
endfunction()

function(_lab_expect _text _what)
  string(FIND "${_text}" "${_what}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "expected \"${_what}\" in:\n${_text}")
  endif()
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -E env QEL_LAB_CONTINUOUS_OUT=${_digests} QEL_LAB_CONTINUOUS_SAVES=0,100,120,137,140
                        ${QEL_LAB} run queues
                OUTPUT_VARIABLE _o RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the continuous run of queues failed:\n${_o}")
endif()
foreach(_at 0 100 120 137 140)
  foreach(_form compact text)
    if(NOT EXISTS ${_digests}.save_${_at}_${_form})
      message(FATAL_ERROR "the continuous run left no ${_form} save at tick ${_at}")
    endif()
  endforeach()
endforeach()

# Its own saves, in both forms, at the first tick and later.
foreach(_at 0 137)
  foreach(_form compact text)
    _lab_run(0 _o --save-at ${_at} --form ${_form})
    _lab_expect("${_o}" "reloaded the world the continuous run saved at tick ${_at}")
  endforeach()
endforeach()

# No save at this tick: the run saves itself.
_lab_run(0 _o --save-at 50 --form text)
_lab_expect("${_o}" "reloaded the world this run saved at tick 50")

# A save at a tick the run was not offered is not taken.
execute_process(COMMAND ${CMAKE_COMMAND} -E env QEL_LAB_CONTINUOUS=${_digests} QEL_LAB_CONTINUOUS_SAVES=100
                        ${QEL_LAB} run queues --save-at 137 --form compact
                OUTPUT_VARIABLE _o RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "queues saved at 137 without the offer failed:\n${_o}")
endif()
_lab_expect("${_o}" "reloaded the world this run saved at tick 137")

# A save another program or run left (its first line names it) is not taken.
file(READ ${_digests}.save_137_text _save)
string(REGEX REPLACE "^qel-lab continuous queues ticks [0-9]+" "qel-lab continuous queues ticks 199" _stale "${_save}")
file(WRITE ${_digests}.save_137_text "${_stale}")
_lab_run(0 _o --save-at 137 --form text)
_lab_expect("${_o}" "reloaded the world this run saved at tick 137")

# A cut-off save is not taken either.
string(LENGTH "${_save}" _length)
math(EXPR _cut "${_length} - 40")
string(SUBSTRING "${_save}" 0 ${_cut} _short)
file(WRITE ${_digests}.save_137_text "${_short}")
_lab_run(0 _o --save-at 137 --form text)
_lab_expect("${_o}" "reloaded the world this run saved at tick 137")

# A damaged save of this very run fails and names its tick.
file(READ ${_digests}.save_120_text _save)
string(REGEX MATCH "^[^\n]*" _header "${_save}")
string(REGEX REPLACE "bytes [0-9]+$" "bytes 9" _header "${_header}")
file(WRITE ${_digests}.save_120_text "${_header}\nnonsense\n")
_lab_run(1 _o --save-at 120 --form text)
_lab_expect("${_o}" "result: FAIL: the saved world did not load")
# A sweep over the same ticks saves for itself and continues at each.
_lab_run(0 _o --save-sweep 100:140:20 --form text)
_lab_run(0 _o --save-sweep 100:140:20 --form compact)

# Only regular files are written and read: a folder or a pipe at the names
# is refused before the run, with a message and exit code 2, and a pipe as
# the input is never waited on.
file(MAKE_DIRECTORY ${WORK}/folder.digests)
execute_process(COMMAND mkfifo ${WORK}/pipe.digests RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "mkfifo failed")
endif()
foreach(_case "QEL_LAB_CONTINUOUS_OUT=${WORK}/folder.digests|is a folder"
              "QEL_LAB_CONTINUOUS_OUT=${WORK}/pipe.digests|is a pipe"
              "QEL_LAB_CONTINUOUS=${WORK}/pipe.digests|is a pipe"
              "QEL_LAB_CONTINUOUS=${WORK}/folder.digests|is a folder")
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _env)
  list(GET _parts 1 _what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_env} ${QEL_LAB} run queues --ticks 5 --save-at 2
                  OUTPUT_VARIABLE _o ERROR_VARIABLE _e RESULT_VARIABLE _rc TIMEOUT 60)
  if(NOT _rc EQUAL 2)
    message(FATAL_ERROR "${_env} exited with ${_rc}, not 2:\n${_o}${_e}")
  endif()
  _lab_expect("${_e}" "${_what}, not a regular file")
endforeach()
