# tavrel_check_sources(<what> BUILT <file>... [KNOWN <file>...])
#
# Fails the configure step when a .cpp file of the calling folder is built into
# nothing: every file there must be among BUILT (the sources the folder's targets
# take) or KNOWN (files built elsewhere, such as the other platform's layer). The
# folder is read with CONFIGURE_DEPENDS, so a file added later makes the next
# build configure again and fail with its name.
function(tavrel_check_sources what)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BUILT;KNOWN")
  file(GLOB present CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(accounted ${arg_BUILT} ${arg_KNOWN})
  list(TRANSFORM accounted REPLACE "^${CMAKE_CURRENT_SOURCE_DIR}/" "")
  set(forgotten)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST accounted)
      list(APPEND forgotten ${file})
    endif()
  endforeach()
  if(forgotten)
    list(JOIN forgotten ", " names)
    message(FATAL_ERROR "${names}: a source file of ${what} (${CMAKE_CURRENT_SOURCE_DIR}) that no target builds; "
                        "add it to the sources in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endfunction()
