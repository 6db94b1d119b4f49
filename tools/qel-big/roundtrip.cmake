# Round trip of qel-big: pack a folder, list it, extract it, compare every file;
# then the failures that must exit non-zero.
# cmake -DQEL_BIG=<tool> -DWORK=<scratch folder> -P roundtrip.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/src")
file(WRITE "${WORK}/src/world.ini" "[World]\nsuns=1\n")
file(WRITE "${WORK}/src/Effects.INI" "[effect0]\nmodel=boom.pod\n")
string(REPEAT "0123456789abcdef" 8192 _big)
file(WRITE "${WORK}/src/big.txt" "${_big}")
file(WRITE "${WORK}/src/single" "x")
file(MAKE_DIRECTORY "${WORK}/src/subfolder")

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/tool_run.cmake)

run(ok "${QEL_BIG}" pack "${WORK}/src" "${WORK}/test.res")
run(ok "${QEL_BIG}" list "${WORK}/test.res")
foreach(name world.ini Effects.INI big.txt single)
  if(NOT OUT MATCHES "${name}")
    message(FATAL_ERROR "list does not show ${name}:\n${OUT}")
  endif()
endforeach()
if(NOT OUT MATCHES "4 members")
  message(FATAL_ERROR "list shows the wrong count:\n${OUT}")
endif()
run(ok "${QEL_BIG}" extract "${WORK}/test.res" "${WORK}/out")
foreach(name world.ini Effects.INI big.txt single)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/src/${name}" "${WORK}/out/${name}" RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "${name} differs after the round trip")
  endif()
endforeach()
# Packing the extracted folder again gives the same archive byte for byte.
run(ok "${QEL_BIG}" pack "${WORK}/out" "${WORK}/again.res")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/test.res" "${WORK}/again.res" RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "repacking gives a different archive")
endif()

# An archive written into the folder it packs does not swallow its old self.
run(ok "${QEL_BIG}" pack "${WORK}/out" "${WORK}/out/self.res")
run(ok "${QEL_BIG}" pack "${WORK}/out" "${WORK}/out/self.res")
run(ok "${QEL_BIG}" list "${WORK}/out/self.res")
if(OUT MATCHES "self.res" OR NOT OUT MATCHES "4 members")
  message(FATAL_ERROR "the archive packed itself:\n${OUT}")
endif()

run(fail "${QEL_BIG}" list "${WORK}/missing.res")
run(fail "${QEL_BIG}" list "${WORK}/src/world.ini")
run(fail "${QEL_BIG}" extract "${WORK}/missing.res" "${WORK}/out2")
run(fail "${QEL_BIG}" pack "${WORK}/no-such-folder" "${WORK}/x.res")
file(MAKE_DIRECTORY "${WORK}/empty")
run(fail "${QEL_BIG}" pack "${WORK}/empty" "${WORK}/x.res")
run(fail "${QEL_BIG}" frobnicate)

# Two files whose names differ only in case cannot both be members: the
# message names both.
file(MAKE_DIRECTORY "${WORK}/cased")
file(WRITE "${WORK}/cased/World.ini" "a")
file(WRITE "${WORK}/cased/world.INI" "b")
run(fail "${QEL_BIG}" pack "${WORK}/cased" "${WORK}/cased.res")
if(NOT ERR MATCHES "differs only in case" OR NOT ERR MATCHES "World.ini" OR NOT ERR MATCHES "world.INI")
  message(FATAL_ERROR "the case clash is not named:\n${ERR}")
endif()
# A file that is no archive: the message says which check failed.
run(fail "${QEL_BIG}" list "${WORK}/src/world.ini")
if(NOT ERR MATCHES "not a BIG1 archive")
  message(FATAL_ERROR "a file that is no archive is not named so:\n${ERR}")
endif()
file(REMOVE_RECURSE "${WORK}")
