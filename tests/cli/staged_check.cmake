# Checks a whole sample train as it is laid out for a classic simulator: a copy of the
# folder with the 32-bit Tavrel.dll beside its Tavrel.cfg must give no warning.
#   cmake -DTAVREL=tavrel -DTRAIN=examples/x -DLIBRARY=Tavrel.dll -DWORK=dir -P staged_check.cmake
file(REMOVE_RECURSE ${WORK})
file(COPY ${TRAIN}/ DESTINATION ${WORK})
file(COPY ${LIBRARY} DESTINATION ${WORK})
execute_process(COMMAND ${TAVREL} check ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(REMOVE_RECURSE ${WORK})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tavrel check exited with ${status}, not 0\n${out}\n${err}")
endif()
message(STATUS "${out}")
