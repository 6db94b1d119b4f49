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
# A missing model and a path are refused.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" ../lfgt01 WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "qel-view took a path")
endif()
file(REMOVE_RECURSE "${WORK}")
