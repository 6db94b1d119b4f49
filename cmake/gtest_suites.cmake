# Read by CTest (TEST_INCLUDE_FILES, set by cmake/QelModule.cmake with
# QEL_TEST_SUITES on): the suites of the GoogleTest program
# QEL_SUITES_PROGRAM as CTest tests, each running its tests in one process.
# A suite with a test of the longest (cmake/test_cost_list.cmake) is a test of
# its own, named "<Suite>.*"; the others go in groups of consecutive suites,
# named "<program>.suites<N>": a sanitized program takes a few tenths of a
# second to start and end (its globals registered, the leak check's walk over
# its memory), longer than most suites run. The program's list of tests is
# kept in QEL_SUITES_LIST and read again only when the program is newer.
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
# A group closes at this many suites or tests.
set(_qel_group_suites 8)
set(_qel_group_tests 60)
include("${CMAKE_CURRENT_LIST_DIR}/test_cost_list.cmake")
set(_qel_alone)
while(_qel_costs)
  list(POP_FRONT _qel_costs _qel_name _qel_cost)
  string(REGEX REPLACE "\\..*$" "" _qel_name "${_qel_name}")
  list(APPEND _qel_alone "${_qel_name}")
endwhile()
get_filename_component(_qel_program_name "${QEL_SUITES_PROGRAM}" NAME)

# add_test for the suites `filters` (a list of "<Suite>.*") with `count` tests.
function(_qel_add_run name filters count)
  math(EXPR _timeout "${count} * ${_qel_per_test}")
  if(_timeout LESS 600)
    set(_timeout 600)
  elseif(_timeout GREATER 7200)
    set(_timeout 7200)
  endif()
  string(REPLACE ";" ":" _filter "${filters}")
  add_test("${name}" "${QEL_SUITES_PROGRAM}" "--gtest_filter=${_filter}")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${QEL_SUITES_WORKDIR}"
                       ENVIRONMENT "QEL_HEADLESS=1" TIMEOUT ${_timeout} LABELS gtest)
endfunction()
set(_qel_group)
set(_qel_group_count 0)
set(_qel_groups 0)
macro(_qel_close_group)
  if(_qel_group)
    math(EXPR _qel_groups "${_qel_groups} + 1")
    _qel_add_run("${_qel_program_name}.suites${_qel_groups}" "${_qel_group}" ${_qel_group_count})
    set(_qel_group)
    set(_qel_group_count 0)
  endif()
endmacro()
macro(_qel_add_suite)
  if(_qel_suite AND _qel_count GREATER 0)
    list(FIND _qel_alone "${_qel_suite}" _qel_at)
    if(_qel_at GREATER -1)
      _qel_add_run("${_qel_suite}.*" "${_qel_suite}.*" ${_qel_count})
    else()
      list(APPEND _qel_group "${_qel_suite}.*")
      math(EXPR _qel_group_count "${_qel_group_count} + ${_qel_count}")
      list(LENGTH _qel_group _qel_group_size)
      if(_qel_group_size GREATER_EQUAL _qel_group_suites OR _qel_group_count GREATER_EQUAL _qel_group_tests)
        _qel_close_group()
      endif()
    endif()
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
_qel_close_group()
