# qel-view on the sample data, headless: a model of each kind loads, draws
# and writes its frame.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${QELDATAGEN}" --out "${WORK}" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qeldatagen failed: ${rc}")
endif()
# A picture asked for in a headless run is drawn on the GL device (EGL):
# the model is in it, not a black frame. Where no GL device starts, the tool
# says so and fails, and the runs below draw on the recording device instead.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" lfgt01 --no-overlay --shot "${WORK}/probe.png"
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE probe OUTPUT_QUIET ERROR_VARIABLE err)
if(probe EQUAL 0)
  file(SIZE "${WORK}/probe.png" size)
  if(size LESS 20000)
    message(FATAL_ERROR "qel-view: the headless picture of the fighter is empty (${size} bytes)")
  endif()
  set(gl ON)
else()
  if(NOT err MATCHES "no OpenGL device starts off screen")
    message(FATAL_ERROR "qel-view: a headless picture failed without saying why: ${probe}\n${err}")
  endif()
  set(gl OFF)
  message(STATUS "qel-view: no GL device here; pictures are not drawn")
endif()
foreach(model lfgt01 ast1 plan1)
  if(gl)
    set(draw --shot "${WORK}/${model}.png")
  else()
    set(draw --frames 2)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" ${model} ${draw}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR (gl AND NOT EXISTS "${WORK}/${model}.png"))
    message(FATAL_ERROR "qel-view ${model}: ${rc}\n${out}\n${err}")
  endif()
  if(NOT out MATCHES "${model}: 1 levels")
    message(FATAL_ERROR "qel-view ${model}: ${out}")
  endif()
endforeach()
# The carriers, turned to show their hangar doors: two carriers, a base, a
# shipyard, a troop transport and its boarding pod.
foreach(model sdckc3 sdckc5 basec1 shpyrd1 ttpt01 tpod01)
  set(draw --frames 2)
  if(gl)
    set(draw --shot "${WORK}/${model}.png" --no-overlay)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" ${model} --yaw 2.0 --tilt -0.35 ${draw}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR (gl AND NOT EXISTS "${WORK}/${model}.png") OR NOT out MATCHES "${model}: 1 levels")
    message(FATAL_ERROR "qel-view ${model}: ${rc}\n${out}\n${err}")
  endif()
endforeach()
# Every generator type and the star field draw; the same seed gives the same
# stars, another seed others.
foreach(type 0 1 2 3 4 5 6 7)
  set(draw --frames 2)
  if(gl)
    set(draw --shot "${WORK}/g${type}.png")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" --generated ${type} ${draw}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR (gl AND NOT EXISTS "${WORK}/g${type}.png") OR NOT out MATCHES ": 1 levels, [1-9][0-9]* vertices")
    message(FATAL_ERROR "qel-view --generated ${type}: ${rc}\n${out}\n${err}")
  endif()
endforeach()
if(gl)
  set(draw --shot "${WORK}/sky.png")
else()
  set(draw --frames 2)
endif()
foreach(seed 7 7 8)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" --starfield ${seed} ${draw}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "digest ([0-9a-f]+)")
    message(FATAL_ERROR "qel-view --starfield ${seed}: ${rc}\n${out}\n${err}")
  endif()
  list(APPEND digests ${CMAKE_MATCH_1})
endforeach()
list(GET digests 0 first)
list(GET digests 1 second)
list(GET digests 2 third)
if(NOT first STREQUAL second OR first STREQUAL third)
  message(FATAL_ERROR "star field digests: ${digests}")
endif()
# The big stars' texture frames play: after some frames of effects they show
# other frames than at the start.
foreach(at 0 12)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 QEL_VIEW_EFFECTS=1 "${QEL_VIEW}" --starfield 7 --still
                          --at ${at} --shot "${WORK}/sky${at}.png"
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "STAR[0-9]+#S01: frame [0-9]+ of 16" frames${at} "${out}")
  if(NOT rc EQUAL 0 OR NOT frames${at})
    message(FATAL_ERROR "qel-view --starfield frames: ${rc}\n${out}\n${err}")
  endif()
endforeach()
if(frames0 STREQUAL frames12)
  message(FATAL_ERROR "the star frames stand still: ${frames0}")
endif()
if(EXISTS "${WORK}/MissingTextures.txt")
  file(READ "${WORK}/MissingTextures.txt" missing)
  message(FATAL_ERROR "textures missing: ${missing}")
endif()
foreach(bad "--generated 8" "--starfield x" "--generated 1 --starfield 2" "--roster lfgt01")
  separate_arguments(args UNIX_COMMAND "${bad}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" ${args} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "qel-view took ${bad}: ${rc}")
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
                          --frames 17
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
# The roster: the ships of both races drawn together, every one with its
# boosters burning.
if(gl)
  set(draw --shot "${WORK}/roster.png")
else()
  set(draw --frames 2)
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" --roster ${draw}
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR (gl AND NOT EXISTS "${WORK}/roster.png"))
  message(FATAL_ERROR "qel-view --roster: ${rc}\n${out}\n${err}")
endif()
foreach(ship lfgt01 hfgt01 dstr01 elfgt01 ehfgt01 edstr01)
  if(NOT out MATCHES "(^|\n)${ship}: [1-9][0-9]* boosters burning")
    message(FATAL_ERROR "qel-view --roster: ${ship} without burning boosters\n${out}")
  endif()
endforeach()
# The space port carries every effect kind; each runs and writes its lines.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 QEL_VIEW_EFFECTS=1 "${QEL_VIEW}" sprt01 --still --at 3
                        --frames 5
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(line "GUN01!S010: D3DTRANSFORMSTATE_WORLD AUTO" "GUN01!S011: QEL_LIGHT AUTO" "ENRG01#S010: D3DLIGHTSTATE_MATERIAL AUTO"
             "ENRG01#S011: D3DTSS_QELTEXTURENAME AUTO" "ENRG01#S012: D3DTS_BILLBOARD ZAUTO"
             "LITE01#S010: D3DLIGHTSTATE_MATERIAL BLINK")
  if(NOT rc EQUAL 0 OR NOT out MATCHES "${line}")
    message(FATAL_ERROR "qel-view sprt01: no ${line}: ${rc}\n${out}\n${err}")
  endif()
endforeach()
# On the GL device (EGL without a display, when this machine has one): frames
# at two times differ while the world runs (the dish turns, the door plays its
# frames) and are the same in a paused world, which runs only the effects that
# do not move the model. The model itself stands still.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QEL_HEADLESS
                        "${QEL_VIEW}" sprt01 --still --yaw 0.4 --tilt 0.5 --at 2 --shot "${WORK}/gl.png"
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE glrc OUTPUT_QUIET ERROR_QUIET)
if(glrc EQUAL 0)
  foreach(run "running;2" "running;14" "paused;2" "paused;14")
    list(GET run 0 mode)
    list(GET run 1 at)
    set(extra "")
    if(mode STREQUAL "paused")
      set(extra --paused)
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QEL_HEADLESS
                            "${QEL_VIEW}" sprt01 --still --yaw 0.4 --tilt 0.5 --no-overlay --at ${at} ${extra}
                            --shot "${WORK}/${mode}${at}.png"
                    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "qel-view on GL (${mode} ${at}): ${rc}\n${err}")
    endif()
    file(SHA256 "${WORK}/${mode}${at}.png" hash_${mode}${at})
  endforeach()
  if(hash_running2 STREQUAL hash_running14)
    message(FATAL_ERROR "qel-view: the running effects did not change the frame")
  endif()
  if(NOT hash_paused2 STREQUAL hash_paused14)
    message(FATAL_ERROR "qel-view: a paused world moved the port")
  endif()
else()
  message(STATUS "qel-view: no GL device here; frame comparison skipped")
endif()
# A missing model and a path are refused.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" ../lfgt01 WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "qel-view took a path")
endif()
# A model that is not in the archive is named so (not "nothing to draw"); the
# usage on request goes to standard output; a wrong option is named; a run
# off screen without a picture ends by itself.
foreach(case "nosuchmodel|1|no model nosuchmodel.pod in" "lfgt01 --frobnicate|2|unknown option --frobnicate"
             "lfgt01 --frames 0|2|--frames 0: give" "lfgt01 --scale -1|2|--scale -1: give"
             "lfgt01 dstr01|2|one model at a time" "--help|0|usage: qel-view"
             "lfgt01 --frames 3|0|3 frames drawn off screen")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 args)
  list(GET parts 1 want)
  list(GET parts 2 said)
  separate_arguments(args UNIX_COMMAND "${args}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env QEL_HEADLESS=1 "${QEL_VIEW}" ${args} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  string(FIND "${out}${err}" "${said}" at)
  if(NOT rc EQUAL want OR at EQUAL -1)
    message(FATAL_ERROR "qel-view ${args}: ${rc} (wanted ${want} and \"${said}\")\n${out}\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
