# The qel-dbf command line: write a table from text, dump it, list a set's
# unit types; bad calls exit non-zero with a message.
# cmake -DQEL_DBF=<tool> -DWORK=<scratch folder> -P cli.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/engine.csv" "NAME,SPEED,THRUST\nENG-S,60,30\n\"ENG, large\",20.5,80\n")

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/tool_run.cmake)

run(ok "${QEL_DBF}" write engine "${WORK}/engine.csv" "${WORK}/engine.dbf")
if(NOT OUT STREQUAL "")
  message(FATAL_ERROR "write of a name ending in .dbf says something:\n${OUT}")
endif()
# Any other name gets the ending .dbf, and the tool says so.
run(ok "${QEL_DBF}" write engine "${WORK}/engine.csv" "${WORK}/other.txt")
if(NOT OUT MATCHES "written as [^\n]*/other\\.dbf" OR NOT EXISTS "${WORK}/other.dbf" OR EXISTS "${WORK}/other.txt")
  message(FATAL_ERROR "write to other.txt does not say it writes other.dbf:\n${OUT}")
endif()
run(ok "${QEL_DBF}" dump "${WORK}/engine.dbf")
if(NOT OUT MATCHES "2 records, 17 fields" OR NOT OUT MATCHES "ENG, large\t20.5\t80")
  message(FATAL_ERROR "dump shows the wrong rows:\n${OUT}")
endif()
run(ok "${QEL_DBF}" schemas)
if(NOT OUT MATCHES "HeroAN.dbf")
  message(FATAL_ERROR "schemas does not list the hero tables:\n${OUT}")
endif()
run(fail "${QEL_DBF}" write nosuchschema "${WORK}/engine.csv" "${WORK}/x.dbf")
run(fail "${QEL_DBF}" dump "${WORK}/engine.csv")
run(fail "${QEL_DBF}" units "${WORK}/missing.res")
if(NOT OUT MATCHES "race 0: 0 unit types")
  message(FATAL_ERROR "units does not list the categories:\n${OUT}")
endif()
