# Runs the Windows tavrel.exe under Wine on the sample train with traps and checks
# that it finds them, with line numbers and exit status 1, as the Linux build does.
#   cmake -DRUNNER=scripts/run-wine.sh -DTAVREL=tavrel.exe -P wine_check.cmake
execute_process(COMMAND ${RUNNER} ${TAVREL} check examples/traps
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "tavrel.exe check exited with ${status}, not 1\n${out}\n${err}")
endif()
foreach(expected
    "examples/traps/Tavrel.cfg:7: warning: 'Vigilance' is not a key"
    "examples/traps/Tavrel.cfg:10: warning: 'awsdelay' is 2 ms"
    "examples/traps/Tavrel.cfg:21: warning: reading stops at this empty line"
    "they would have set wiperindex, wiperonkey")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tavrel.exe check did not say: ${expected}\n${out}")
  endif()
endforeach()
# A folder given without a command, as when it is dropped on tavrel.exe, is checked;
# without a console window of its own the program does not wait for Enter.
execute_process(COMMAND ${RUNNER} ${TAVREL} examples/traps INPUT_FILE /dev/null TIMEOUT 120
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 1 OR NOT out MATCHES "examples/traps/Tavrel.cfg: [0-9]+ warnings" OR out MATCHES "Press Enter")
  message(FATAL_ERROR "tavrel.exe examples/traps exited with ${status}\n${out}\n${err}")
endif()
message(STATUS "tavrel.exe found the traps")
