# qel_module(<target> [DEPS <targets...>] [SYSTEM <libs...>])
#
# One static library per folder: every *.cpp of the folder except *_test.cpp
# and *_bench.cpp. The folder's *_test.cpp files form one GoogleTest program
# <target>_tests, registered with CTest.
function(qel_module target)
  cmake_parse_arguments(Q "" "" "DEPS;SYSTEM;TEST_DEPS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(_src)
  set(_tests)
  foreach(_f ${_all})
    if(_f MATCHES "_test\\.cpp$")
      list(APPEND _tests ${_f})
    elseif(NOT _f MATCHES "_bench\\.cpp$")
      list(APPEND _src ${_f})
    endif()
  endforeach()
  if(_src)
    add_library(${target} STATIC ${_src})
    set(_vis PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(_vis INTERFACE)
  endif()
  target_include_directories(${target} ${_vis} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} ${_vis} ${Q_DEPS} ${Q_SYSTEM})
  if(QEL_BUILD_TESTS AND _tests)
    add_executable(${target}_tests ${_tests})
    set_target_properties(${target}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${target}_tests PRIVATE ${target} ${Q_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES ENVIRONMENT "QEL_HEADLESS=1;QEL_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
endfunction()

# qel_program(<name> SOURCES <files...> DEPS <targets...>): an executable in bin/.
function(qel_program name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
endfunction()
