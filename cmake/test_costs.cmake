# Read by CTest in every folder of the build (TEST_INCLUDE_FILES, set in the
# top CMakeLists.txt), after the GoogleTest programs' tests are discovered:
# the GoogleTest tests that run longest, with their rough sanitizer-build
# times in seconds. CTest starts the costliest first; a fresh build folder has
# no timings of its own yet, and without these the longest tests could start
# last and run on alone at the end. Names not defined in a folder are
# ignored. Tests that add_test defines get their COST where they are defined
# (this file is read before those).
include("${CMAKE_CURRENT_LIST_DIR}/test_cost_list.cmake")
# Where a suite runs as one test ("Suite.*", cmake/gtest_suites.cmake), it
# costs the sum of its listed tests. (A function: CTest keeps variables from
# one folder's files to the next.)
function(_qel_apply_test_costs)
  set(_suites)
  while(_qel_costs)
    list(POP_FRONT _qel_costs _name _cost)
    set_tests_properties(${_name} PROPERTIES COST ${_cost})
    string(REGEX REPLACE "\\..*$" "" _suite "${_name}")
    if(NOT DEFINED _suite_cost_${_suite})
      set(_suite_cost_${_suite} 0)
      list(APPEND _suites ${_suite})
    endif()
    math(EXPR _suite_cost_${_suite} "${_suite_cost_${_suite}} + ${_cost}")
  endwhile()
  foreach(_suite ${_suites})
    set_tests_properties("${_suite}.*" PROPERTIES COST ${_suite_cost_${_suite}})
  endforeach()
endfunction()
_qel_apply_test_costs()
