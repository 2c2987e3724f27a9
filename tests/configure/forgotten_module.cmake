# A source file that no target builds fails the configure step with its name:
# configures a copy of the plug-in and the tavrel program as they are (which must
# pass), then the same copy with a stray plugin/*.cpp and with a stray cli/*.cpp.
#   cmake -DROOT=<source tree> -DWORK=<empty folder> -DGENERATOR=<generator> -P forgotten_module.cmake

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tree)
file(COPY ${ROOT}/plugin ${ROOT}/cli ${ROOT}/cmake DESTINATION ${WORK}/tree)
file(WRITE ${WORK}/tree/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(TavrelModules LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 20)
set(TAVREL_WINDOWS OFF)
add_subdirectory(plugin)
add_subdirectory(cli)
]=])

function(configure expect_failure stray)
  file(REMOVE_RECURSE ${WORK}/build)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/tree -B ${WORK}/build -G ${GENERATOR} -DTAVREL_TESTS=OFF
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out} ${err}")
  if(expect_failure)
    if(result EQUAL 0)
      message(FATAL_ERROR "configure passed with ${stray} built into nothing")
    endif()
    get_filename_component(name ${stray} NAME)
    if(NOT said MATCHES "${name}: a source file of")
      message(FATAL_ERROR "configure failed without naming ${name}:\n${out}\n${err}")
    endif()
    message(STATUS "${stray}: configure fails and names it")
  elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "the copy of the tree does not configure as it is:\n${out}\n${err}")
  endif()
endfunction()

configure(FALSE "")
foreach(stray plugin/forgotten_system.cpp cli/forgotten_command.cpp)
  file(WRITE ${WORK}/tree/${stray} "// a module nobody listed\n")
  configure(TRUE ${stray})
  file(REMOVE ${WORK}/tree/${stray})
endforeach()
file(REMOVE_RECURSE ${WORK})
