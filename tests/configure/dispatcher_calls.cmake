# Every entry point of plugin/systems.h is called by the dispatcher, plugin/atsplugin.cpp:
# a system whose Init, frame, key or beacon function is declared but left out of the
# dispatch would build and never run.
#   cmake -DROOT=<source tree> -P dispatcher_calls.cmake

file(READ ${ROOT}/plugin/systems.h declared)
file(READ ${ROOT}/plugin/atsplugin.cpp dispatcher)
string(REGEX MATCHALL "\nvoid [A-Za-z0-9_]+\\(" entries "${declared}")
list(LENGTH entries count)
if(count LESS 30)
  message(FATAL_ERROR "found only ${count} entry points in plugin/systems.h")
endif()
set(uncalled)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\nvoid ([A-Za-z0-9_]+)\\($" "\\1" name "${entry}")
  if(NOT dispatcher MATCHES "[^A-Za-z0-9_]${name}\\(")
    list(APPEND uncalled ${name})
  endif()
endforeach()
if(uncalled)
  list(JOIN uncalled ", " names)
  message(FATAL_ERROR "declared in plugin/systems.h but never called in plugin/atsplugin.cpp: ${names}")
endif()
message(STATUS "the dispatcher calls all ${count} entry points")
