# qel-view on the sample data, headless: a model of each kind loads, draws
# and writes its frame.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${QELDATAGEN}" --out "${WORK}" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qeldatagen failed: ${rc}")
endif()
foreach(model lfgt01 ast1 plan1)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" ${model} --shot "${WORK}/${model}.png"
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${WORK}/${model}.png")
    message(FATAL_ERROR "qel-view ${model}: ${rc}\n${out}\n${err}")
  endif()
  if(NOT out MATCHES "${model}: 1 levels")
    message(FATAL_ERROR "qel-view ${model}: ${out}")
  endif()
endforeach()
# The fighter's effects run: its mount turns with the running world and stands
# still in a paused one.
foreach(mode running paused)
  set(extra "")
  if(mode STREQUAL "paused")
    set(extra --paused)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 QEL_VIEW_EFFECTS=1 "${QEL_VIEW}" lfgt01 --still --at 15 ${extra}
                          --shot "${WORK}/effects.png"
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "lfgt01: [1-9][0-9]* mesh effects")
    message(FATAL_ERROR "qel-view effects (${mode}): ${rc}\n${out}\n${err}")
  endif()
  if(mode STREQUAL "running" AND NOT out MATCHES "GUN01!S01: turned to 0.000 0.890 0.000")
    message(FATAL_ERROR "qel-view: the mount did not turn\n${out}")
  endif()
  if(mode STREQUAL "paused" AND NOT out MATCHES "GUN01!S01: turned to 0.000 0.052 0.000")
    message(FATAL_ERROR "qel-view: the mount turned in a paused world\n${out}")
  endif()
endforeach()
# A missing model and a path are refused.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" ../lfgt01 WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "qel-view took a path")
endif()
file(REMOVE_RECURSE "${WORK}")
