# Writes (MODE=write) or checks (MODE=check) a committed reference against the
# output of `tavrel ARGS` (default: keys --markdown).
#   cmake -DTAVREL=path/to/tavrel -DREFERENCE=docs/configuration.md -DMODE=check -P reference.cmake
#   cmake -DTAVREL=path/to/tavrel -DARGS="beacons;--markdown" -DREFERENCE=docs/beacons.md -DMODE=check -P reference.cmake
if(NOT DEFINED ARGS)
  set(ARGS keys --markdown)
endif()
execute_process(COMMAND ${TAVREL} ${ARGS} OUTPUT_VARIABLE generated RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tavrel ${ARGS} failed: ${status}")
endif()
if(MODE STREQUAL "write")
  file(WRITE ${REFERENCE} "${generated}")
  return()
endif()
if(NOT EXISTS ${REFERENCE})
  message(FATAL_ERROR "${REFERENCE} is missing: build the target configuration-reference")
endif()
file(READ ${REFERENCE} committed)
if(NOT committed STREQUAL generated)
  message(FATAL_ERROR "${REFERENCE} is out of date: build the target configuration-reference and commit it")
endif()
message(STATUS "${REFERENCE} is current")
