# qel_sanitized_program(<target>): in the sanitizer build, a program links the
# checked memmove that moves at the C library's speed (CMakeLists.txt).
function(qel_sanitized_program target)
  if(TARGET qel_asan_memmove)
    target_link_libraries(${target} PRIVATE qel_asan_memmove)
  endif()
endfunction()

# qel_test_flags(<target>): in the sanitizer build the test programs' own
# sources are compiled at -O0: they are most of that build's compile time and
# little of its run time (the libraries they test stay at -O1).
function(qel_test_flags target)
  if(QEL_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# qel_module(<target> [DEPS <targets...>] [SYSTEM <libs...>])
#
# One static library per folder: every *.cpp of the folder except *_test.cpp
# and *_bench.cpp. The folder's *_test.cpp files form one GoogleTest program
# <target>_tests, registered with CTest.
function(qel_module target)
  cmake_parse_arguments(Q "" "TEST_TIMEOUT" "DEPS;SYSTEM;TEST_DEPS" ${ARGN})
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
  # Recorded for the layer check (scripts/check_layers.py).
  file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE ";" " " _deps "${Q_DEPS}")
  string(REPLACE ";" " " _tdeps "${Q_TEST_DEPS}")
  set_property(GLOBAL APPEND PROPERTY QEL_MODULE_RECORDS "${target}|${_folder}|${_deps}|${_tdeps}")
  if(QEL_BUILD_TESTS AND _tests)
    add_executable(${target}_tests ${_tests})
    set_target_properties(${target}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${target}_tests PRIVATE ${target} ${Q_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    qel_test_flags(${target}_tests)
    qel_sanitized_program(${target}_tests)
    # Tests find the built programs and the sources through these. Only the
    # files that use them get them: the folders are absolute, and a
    # definition naming a folder keeps ccache from serving the object to a
    # clone of the tree elsewhere.
    foreach(_t ${_tests})
      file(READ ${_t} _text)
      if(_text MATCHES "QEL_TEST_(BIN|SOURCE)_DIR")
        set_property(SOURCE ${_t} APPEND PROPERTY COMPILE_DEFINITIONS
          QEL_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin" QEL_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      endif()
    endforeach()
    # TEST_TIMEOUT: seconds for each of the module's tests, where a test runs
    # longer than CTest's default allows (whole-world runs under the sanitizers).
    set(_props ENVIRONMENT "QEL_HEADLESS=1")
    if(Q_TEST_TIMEOUT)
      list(APPEND _props TIMEOUT ${Q_TEST_TIMEOUT})
    endif()
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      DISCOVERY_TIMEOUT 120
      PROPERTIES ${_props})
  endif()
endfunction()

# qel_program(<name> [EXTRA] SOURCES <files...> DEPS <targets...>): an
# executable in bin/. EXTRA marks a program no test runs (a demo, a manual
# check, a timed tool): with QEL_BUILD_EXTRAS off it is left out of `all`.
function(qel_program name)
  cmake_parse_arguments(Q "EXTRA" "" "SOURCES;DEPS" ${ARGN})
  if(Q_EXTRA AND NOT QEL_BUILD_EXTRAS)
    add_executable(${name} EXCLUDE_FROM_ALL ${Q_SOURCES})
  else()
    add_executable(${name} ${Q_SOURCES})
  endif()
  string(REPLACE ";" " " _deps "${Q_DEPS}")
  set_property(GLOBAL APPEND PROPERTY QEL_PROGRAM_RECORDS "${name}|${_deps}")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
  qel_sanitized_program(${name})
endfunction()

# qel_fuzz_target(<name> SOURCES <x_fuzz.cc...> DEPS <targets...> [INSTRUMENT <libraries...>])
#
# A fuzz source defines
#   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
#   void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds);   // seed corpus built in code
# INSTRUMENT names the libraries that hold the parser under test.
#
# With -DQEL_FUZZ=ON (clang) it becomes a libFuzzer program bin/<name>: the
# INSTRUMENT libraries are compiled with -fsanitize=fuzzer-no-link so libFuzzer
# sees the coverage inside the parser, and the program writes its in-code
# seeds into the corpus folders it is given before fuzzing starts, so it starts
# from the corpus CI replays (scripts/fuzz.sh runs every target).
# Otherwise it is linked with a replay driver and registered with CTest: every
# seed and a fixed set of derived inputs (truncations, bit flips) run through
# the target, so CI exercises the parser on its seed corpus.
option(QEL_FUZZ "Build libFuzzer programs (needs clang)" OFF)

# Applied once every folder is read, since a fuzz target may name a library
# that a later folder defines.
function(_qel_fuzz_instrument)
  get_property(_libs GLOBAL PROPERTY QEL_FUZZ_INSTRUMENT)
  get_property(_names GLOBAL PROPERTY QEL_FUZZ_TARGETS)
  list(REMOVE_DUPLICATES _libs)
  foreach(_lib ${_libs})
    if(NOT TARGET ${_lib})
      message(FATAL_ERROR "qel_fuzz_target: INSTRUMENT names an unknown library ${_lib}")
    endif()
    target_compile_options(${_lib} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  list(JOIN _names " " _list)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${_list}\n")
endfunction()

function(qel_fuzz_target name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS;INSTRUMENT" ${ARGN})
  if(QEL_FUZZ)
    add_executable(${name} ${Q_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz/libfuzzer_seeds.cpp)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    get_property(_deferred GLOBAL PROPERTY QEL_FUZZ_DEFERRED)
    if(NOT _deferred)
      set_property(GLOBAL PROPERTY QEL_FUZZ_DEFERRED ON)
      cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _qel_fuzz_instrument)
    endif()
    set_property(GLOBAL APPEND PROPERTY QEL_FUZZ_INSTRUMENT ${Q_INSTRUMENT})
    set_property(GLOBAL APPEND PROPERTY QEL_FUZZ_TARGETS ${name})
  else()
    add_executable(${name} ${Q_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz/replay_main.cpp)
    qel_sanitized_program(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(BUILD_TESTING)
      add_test(NAME ${name}.seeds COMMAND ${name})
    endif()
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
endfunction()

# qel_benchmark(<name> SOURCES <files...> DEPS <targets...>): Google Benchmark
# program in bin/. CTest runs it once as `<name>.smoke` (label bench-smoke):
# every case at its smallest size for one short repetition, no timing
# compared, so a benchmark that crashes fails the tests (see
# cmake/bench/bench_smoke.h). scripts/bench.sh runs them at full size.
function(qel_benchmark name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  if(QEL_BUILD_EXTRAS)
    add_executable(${name} ${Q_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${Q_SOURCES})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${Q_DEPS} benchmark::benchmark)
  if(BUILD_TESTING AND QEL_BUILD_EXTRAS)
    qel_bench_smoke_test(${name} $<TARGET_FILE:${name}> --benchmark_min_time=0.000001)
  endif()
endfunction()

# qel_bench_smoke_test(<name> <command...>): the one short run of a benchmark
# program (QEL_BENCH_SMOKE=1 in its environment), labelled bench-smoke.
function(qel_bench_smoke_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_test(NAME ${name}.smoke COMMAND ${ARGN})
  set_tests_properties(${name}.smoke PROPERTIES LABELS bench-smoke TIMEOUT 300
                       ENVIRONMENT "QEL_HEADLESS=1;QEL_BENCH_SMOKE=1")
endfunction()

# Writes what the layer check reads: one line per module (target, folder,
# declared dependencies, test dependencies) and one per program.
function(qel_write_module_records)
  get_property(_mods GLOBAL PROPERTY QEL_MODULE_RECORDS)
  get_property(_progs GLOBAL PROPERTY QEL_PROGRAM_RECORDS)
  set(_text "")
  foreach(_m ${_mods})
    string(APPEND _text "module|${_m}\n")
  endforeach()
  foreach(_p ${_progs})
    string(APPEND _text "program|${_p}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/qel_modules.txt "${_text}")
endfunction()
