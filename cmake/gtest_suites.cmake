# Read by CTest (TEST_INCLUDE_FILES, set by cmake/QelModule.cmake with
# QEL_TEST_SUITES on): one test per suite of the GoogleTest program
# QEL_SUITES_PROGRAM, named "<Suite>.*", that runs the suite's tests in one
# process. The program's list of tests is kept in QEL_SUITES_LIST and read
# again only when the program is newer.
if(NOT EXISTS "${QEL_SUITES_PROGRAM}")
  get_filename_component(_qel_program_name "${QEL_SUITES_PROGRAM}" NAME)
  add_test(${_qel_program_name}_NOT_BUILT ${_qel_program_name}_NOT_BUILT)
  return()
endif()
if(NOT EXISTS "${QEL_SUITES_LIST}" OR "${QEL_SUITES_PROGRAM}" IS_NEWER_THAN "${QEL_SUITES_LIST}")
  execute_process(COMMAND "${QEL_SUITES_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${QEL_SUITES_WORKDIR}"
                  OUTPUT_VARIABLE _qel_list ERROR_VARIABLE _qel_list_err RESULT_VARIABLE _qel_rc TIMEOUT 120)
  if(NOT _qel_rc EQUAL 0)
    message(FATAL_ERROR "${QEL_SUITES_PROGRAM} --gtest_list_tests failed (${_qel_rc}):\n${_qel_list}${_qel_list_err}")
  endif()
  file(WRITE "${QEL_SUITES_LIST}" "${_qel_list}")
else()
  file(READ "${QEL_SUITES_LIST}" _qel_list)
endif()

# Each suite's tests take the module's time for one test (or 300 s) each.
set(_qel_per_test 300)
if(QEL_SUITES_TEST_TIMEOUT)
  set(_qel_per_test ${QEL_SUITES_TEST_TIMEOUT})
endif()
macro(_qel_add_suite)
  if(_qel_suite AND _qel_count GREATER 0)
    math(EXPR _qel_timeout "${_qel_count} * ${_qel_per_test}")
    if(_qel_timeout LESS 600)
      set(_qel_timeout 600)
    elseif(_qel_timeout GREATER 7200)
      set(_qel_timeout 7200)
    endif()
    add_test("${_qel_suite}.*" "${QEL_SUITES_PROGRAM}" "--gtest_filter=${_qel_suite}.*")
    set_tests_properties("${_qel_suite}.*" PROPERTIES WORKING_DIRECTORY "${QEL_SUITES_WORKDIR}"
                         ENVIRONMENT "QEL_HEADLESS=1" TIMEOUT ${_qel_timeout} LABELS gtest)
  endif()
endmacro()

# The list: a line "Suite." (a typed suite adds "  # TypeParam = ..."), then
# its tests indented by two spaces.
string(REPLACE ";" "," _qel_list "${_qel_list}")
string(REPLACE "\n" ";" _qel_lines "${_qel_list}")
set(_qel_suite "")
set(_qel_count 0)
foreach(_qel_line IN LISTS _qel_lines)
  if(_qel_line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    _qel_add_suite()
    set(_qel_suite "${CMAKE_MATCH_1}")
    set(_qel_count 0)
  elseif(_qel_line MATCHES "^  [^ ]")
    math(EXPR _qel_count "${_qel_count} + 1")
  endif()
endforeach()
_qel_add_suite()
