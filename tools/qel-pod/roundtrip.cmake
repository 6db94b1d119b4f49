# Round trip of qel-pod: write a model from a description, dump it on the disk
# road and from an archive member, render it; then the failures that must exit
# non-zero with a message.
# cmake -DQEL_POD=<tool> -DQEL_BIG=<archiver> -DWORK=<scratch folder> -P roundtrip.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/src")
file(WRITE "${WORK}/ship.txt" "# a test ship
submesh HULL01_S01 texture=HULL.BMP attach=0,0,1
shape box size=1,0.5,2
submesh BOOS01*S01 parent=0 texture=GLOW.BMP
shape cone at=0,0,-1.2 size=0.3,0.3,-0.4 segments=8
submesh GUN01:S01 parent=0 texture=HULL.BMP
shape box at=0.6,0,0.5 size=0.1,0.1,0.4
")

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/tool_run.cmake)

function(expect_in text)
  foreach(want ${ARGN})
    string(FIND "${text}" "${want}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "missing \"${want}\" in:\n${text}")
    endif()
  endforeach()
endfunction()

run(ok "${QEL_POD}" write "${WORK}/ship.txt" "${WORK}/src/ship01.pod")
run(ok "${QEL_POD}" dump "${WORK}/src/ship01.pod")
expect_in("${OUT}" "a loose file" "submeshes 3" "mesh set SHIP01: kind 0, 4 submeshes, 107 vertices, 180 indices" "HULL01_S01"
          "SUBMASK_DEFAULT parent -1" "BOOS01*S01" "SUBMASK_GLOW parent 0" "glow GLOWG.BMP" "GUN01:S01"
          "SUBMASK_DUMMYSTART" "GUN01!S01" "SUBMASK_ANIM" "texture FRAMNUM.BMP" "bounds (-0.500 -0.250 -1.000)..(0.500 0.250 1.000)")
run(ok "${QEL_BIG}" pack "${WORK}/src" "${WORK}/pod.res")
run(ok "${QEL_POD}" dump "${WORK}/pod.res:SHIP01.POD")
# From an archive: plain and glowing parts take their canonical names; the
# gun's dummy start grows the animated mount.
expect_in("${OUT}" "from the archive" "DEFA01_S01" "BOOS01*S01" "GUN01:S01" "GUN01!S01")
run(ok "${QEL_POD}" render "${WORK}/pod.res:ship01.pod" "${WORK}/shot.bmp" 30 20)
file(SIZE "${WORK}/shot.bmp" size)
if(size LESS 1000)
  message(FATAL_ERROR "no picture")
endif()

file(WRITE "${WORK}/bad.txt" "submesh A_B\nshape blob\n")
run(fail "${QEL_POD}" write "${WORK}/bad.txt" "${WORK}/bad.pod")
run(fail "${QEL_POD}" dump "${WORK}/missing.pod")
run(fail "${QEL_POD}" dump "${WORK}/pod.res:none.pod")
file(WRITE "${WORK}/cut.pod" "PD3")
run(fail "${QEL_POD}" dump "${WORK}/cut.pod")
# A file that is no model is said so, without numbers read from its bytes.
run(fail "${QEL_POD}" dump "${WORK}/ship.txt")
if(OUT MATCHES "header:" OR NOT ERR MATCHES "is not a POD model")
  message(FATAL_ERROR "a text file dumped as a model:\n${OUT}${ERR}")
endif()
run(ok "${QEL_POD}" --help)
if(NOT OUT MATCHES "usage: qel-pod" OR NOT OUT MATCHES "shape KIND")
  message(FATAL_ERROR "--help shows no usage:\n${OUT}")
endif()
run(fail "${QEL_POD}" dump)
if(NOT ERR MATCHES "dump takes one model")
  message(FATAL_ERROR "a wrong call is not named:\n${ERR}")
endif()
