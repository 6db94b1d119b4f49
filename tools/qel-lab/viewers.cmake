# Runs the two peers of the two-viewers game (player 0 and player 1 at this
# computer) with --digests and compares their digests tick by tick: what one
# computer's screen stages (letterbox, fades, camera glides) must never reach
# the world the peers share.
file(MAKE_DIRECTORY ${WORK})

foreach(_s two-viewers two-viewers-peer)
  execute_process(COMMAND ${QEL_LAB} run ${_s} --digests OUTPUT_FILE ${WORK}/${_s}.txt RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "qel-lab run ${_s} failed with ${_rc}")
  endif()
endforeach()

# The digest lines (the per-tick digests, the simulation record and the
# final digest); the scenario's name and its result line may differ.
foreach(_s two-viewers two-viewers-peer)
  file(STRINGS ${WORK}/${_s}.txt _lines REGEX "^(tick [0-9]+ |digest |simulation )")
  list(LENGTH _lines _n)
  if(_n LESS 400)
    message(FATAL_ERROR "${_s}: only ${_n} digest lines")
  endif()
  set(_digests_${_s} "${_lines}")
endforeach()
if(NOT _digests_two-viewers STREQUAL _digests_two-viewers-peer)
  message(FATAL_ERROR "the two viewers' peers printed different digests")
endif()
