# cmake -DPROBE=<program> -DFAULT=free|overflow -DSOURCES=<folder> -P check_report.cmake
#
# Runs the sanitizer build's probe (report_probe_main.cpp) on one fault and
# checks its report: the error, and every frame from the faulty line up to
# main, each naming its function and the line marked "reported here" in the
# sources. A build whose optimisation drops a frame or blurs a line fails.
function(probe_line out file marker)
  file(STRINGS ${SOURCES}/${file} _lines)
  set(_n 0)
  foreach(_l IN LISTS _lines)
    math(EXPR _n "${_n} + 1")
    string(FIND "${_l}" "reported here: ${marker}" _at)
    if(NOT _at EQUAL -1)
      set(${out} ${_n} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no line marked \"reported here: ${marker}\" in ${file}")
endfunction()

execute_process(COMMAND ${PROBE} ${FAULT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(report "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the probe's ${FAULT} fault went unreported:\n${report}")
endif()

set(lib "cmake/sanitize/report_probe_lib.cpp")
set(main "cmake/sanitize/report_probe_main.cpp")
set(expected)
if(FAULT STREQUAL "free")
  probe_line(read ${lib} "read after free")
  probe_line(inlined ${lib} "inlined read")
  probe_line(freed ${lib} "freed")
  probe_line(caller ${main} "calls the read")
  list(APPEND expected
       "ERROR: AddressSanitizer: heap-use-after-free"
       "#0 0x[0-9a-f]+ in probeReadHull[^\n]*${lib}:${read}\n"
       "#1 0x[0-9a-f]+ in probeDamageAfterFree\\(int\\)[^\n]*${lib}:${inlined}\n"
       "#2 0x[0-9a-f]+ in probeRun\\(char const\\*, int\\)[^\n]*${main}:${caller}\n"
       "#3 0x[0-9a-f]+ in main[^\n]*${main}:"
       "freed by thread T0 here:\n[^\n]*\n *#1 0x[0-9a-f]+ in probeDamageAfterFree\\(int\\)[^\n]*${lib}:${freed}\n")
elseif(FAULT STREQUAL "overflow")
  probe_line(sum ${lib} "signed overflow")
  probe_line(caller ${main} "calls the sum")
  list(APPEND expected
       "${lib}:${sum}:[0-9]+: runtime error: signed integer overflow"
       "#0 0x[0-9a-f]+ in probeAddHull\\(int, int\\)[^\n]*${lib}:${sum}\n"
       "#1 0x[0-9a-f]+ in probeRun\\(char const\\*, int\\)[^\n]*${main}:${caller}\n"
       "#2 0x[0-9a-f]+ in main[^\n]*${main}:")
else()
  message(FATAL_ERROR "FAULT is free or overflow, not '${FAULT}'")
endif()
foreach(_e IN LISTS expected)
  if(NOT report MATCHES "${_e}")
    message(FATAL_ERROR "the ${FAULT} report lacks \"${_e}\":\n${report}")
  endif()
endforeach()
