# Every program of bin/ on its command line: `--help` prints its usage
# ("usage: NAME ...") on the standard output and exits 0; a wrong argument is
# named and exits 2. Neither touches the folder it runs in.
#   cmake -DPROGRAMS=|name=path|name=path... -DWORK=folder -P program_cli.cmake
cmake_policy(SET CMP0007 NEW)
set(_failures "")
string(REPLACE "|" ";" _programs "${PROGRAMS}")
list(REMOVE_ITEM _programs "")
foreach(_entry ${_programs})
  string(REPLACE "=" ";" _pair "${_entry}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _path)
  set(_dir "${WORK}/${_name}")
  file(REMOVE_RECURSE "${_dir}")
  file(MAKE_DIRECTORY "${_dir}")

  execute_process(COMMAND ${CMAKE_COMMAND} -E env QEL_HEADLESS=1 --unset=DISPLAY --unset=WAYLAND_DISPLAY
                          "${_path}" --help
                  WORKING_DIRECTORY "${_dir}" RESULT_VARIABLE _code OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                  TIMEOUT 60)
  if(NOT _code STREQUAL "0")
    string(APPEND _failures "${_name} --help: exit ${_code}, not 0\n${_out}${_err}\n")
  elseif(NOT _out MATCHES "usage: ${_name}[ \n]")
    string(APPEND _failures "${_name} --help: no \"usage: ${_name}\" on the standard output\n${_out}${_err}\n")
  endif()

  foreach(_wrong --no-such-option)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env QEL_HEADLESS=1 --unset=DISPLAY --unset=WAYLAND_DISPLAY
                            "${_path}" ${_wrong}
                    WORKING_DIRECTORY "${_dir}" RESULT_VARIABLE _code OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                    TIMEOUT 60)
    string(FIND "${_err}" "${_wrong}" _at)
    if(NOT _code STREQUAL "2")
      string(APPEND _failures "${_name} ${_wrong}: exit ${_code}, not 2\n${_out}${_err}\n")
    elseif(_at EQUAL -1)
      string(APPEND _failures "${_name} ${_wrong}: the argument is not named on the error stream\n${_err}\n")
    endif()
  endforeach()

  file(GLOB _left "${_dir}/*" "${_dir}/.*")
  if(_left)
    string(APPEND _failures "${_name}: left files behind: ${_left}\n")
  endif()
  file(REMOVE_RECURSE "${_dir}")
endforeach()
if(_failures)
  message(FATAL_ERROR "${_failures}")
endif()
list(LENGTH _programs _count)
message(STATUS "${_count} programs answer --help and name a wrong argument")
