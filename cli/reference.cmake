# Writes (MODE=write) or checks (MODE=check) docs/configuration.md against the
# output of `tavrel keys --markdown`.
#   cmake -DTAVREL=path/to/tavrel -DREFERENCE=docs/configuration.md -DMODE=check -P reference.cmake
execute_process(COMMAND ${TAVREL} keys --markdown OUTPUT_VARIABLE generated RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tavrel keys --markdown failed: ${status}")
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
