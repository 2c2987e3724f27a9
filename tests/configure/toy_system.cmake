# The recipe of docs/architecture.md ("A new system") followed on a copy of the
# tree: a toy lamp (one option key, one panel output, one beacon) added by it
# builds and its host test passes; with each part of the recipe left out in turn,
# configure, the build or a named check fails, naming the part. Only the plug-in,
# the key notes and the toy's host test are built, without link-time optimisation.
#   cmake -DROOT=<source tree> -DWORK=<empty folder> -DGENERATOR=<generator> -P toy_system.cmake

cmake_minimum_required(VERSION 3.25)
set(tree ${WORK}/tree)
set(build ${WORK}/build)
set(toy ${ROOT}/tests/configure/toy)

# One recipe step: `text` put into `file` of the copy, after `anchor`.
function(insert_after file anchor text)
  file(READ ${tree}/${file} content)
  string(FIND "${content}" "${anchor}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the recipe's place in ${file} is gone: no '${anchor}'")
  endif()
  string(REPLACE "${anchor}" "${anchor}${text}" content "${content}")
  file(WRITE ${tree}/${file} "${content}")
endfunction()

# The recipe, all of it but the parts listed in `skip`.
function(apply_recipe skip)
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree}/cli ${tree}/tests/host)
  file(COPY ${ROOT}/plugin ${ROOT}/cmake DESTINATION ${tree})
  file(COPY ${ROOT}/tests/common DESTINATION ${tree}/tests)
  file(COPY ${ROOT}/tests/host/fixture.h ${ROOT}/tests/host/fixture.cpp DESTINATION ${tree}/tests/host)
  file(COPY ${ROOT}/cli/options.cpp ${ROOT}/cli/options.h ${ROOT}/cli/option_docs.h DESTINATION ${tree}/cli)
  file(WRITE ${tree}/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(TavrelToy LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 20)
set(TAVREL_WINDOWS OFF)
set(TAVREL_LTO OFF CACHE BOOL "")
add_compile_options(-Wall -Wextra)
add_subdirectory(plugin)
add_library(toy_key_notes OBJECT cli/options.cpp)
target_include_directories(toy_key_notes PRIVATE cli plugin)
find_package(GTest REQUIRED)
add_executable(toy_test tests/host/toy_test.cpp tests/host/fixture.cpp)
target_include_directories(toy_test PRIVATE tests/host tests/common plugin)
target_link_libraries(toy_test PRIVATE GTest::gtest_main dl)
add_dependencies(toy_test Tavrel)
target_compile_definitions(toy_test PRIVATE TAVREL_LIBRARY="$<TARGET_FILE:Tavrel>")
]=])
  # 1. the system's files, and its host test
  file(COPY ${toy}/toy.h ${toy}/toy.cpp DESTINATION ${tree}/plugin)
  file(COPY ${toy}/toy_test.cpp DESTINATION ${tree}/tests/host)
  # 2. its file in the plug-in's sources
  if(NOT "CMake entry" IN_LIST skip)
    insert_after(plugin/CMakeLists.txt "misc.cpp traction.cpp de_safety.cpp" " toy.cpp")
  endif()
  # 3. its header among the systems' headers
  if(NOT "systems.h include" IN_LIST skip)
    insert_after(plugin/systems.h "#include \"windshield.h\"\n" "#include \"toy.h\"\n")
  endif()
  # 4. its row in the list of systems, its frame hook in the frame's order
  if(NOT "system-list row" IN_LIST skip)
    insert_after(plugin/system_list.h "DESafetyKeyPressed, kNoHook, SetDESafetyStatus)"
                 " \\\n    TAVREL_SYSTEM(Toy, InitToy, DestroyToy, RunToy, kNoHook, kNoHook, ToyBeacon)")
  endif()
  if(NOT "frame-order entry" IN_LIST skip)
    insert_after(plugin/system_list.h "System::Traction,    System::DESafety" ", System::Toy")
  endif()
  # 5. its key in the option table, and the key's notes
  if(NOT "option row" IN_LIST skip)
    insert_after(plugin/option_table.h "TAVREL_OPTION(speedselectorspeeds, 0, \"speed selector\", 'l', \"km/h\", \"\", \"\", \"power notch\")\n"
                 "// toy lamp\nTAVREL_OPTION(toylamp, -1, \"toy lamp\", 'p', \"\", \"\", \"\", \"\")\n")
  endif()
  if(NOT "key notes" IN_LIST skip)
    insert_after(cli/option_docs.h "\"km/h selected by power notch 0, 1, 2, ...\")\n"
                 "TAVREL_DOC(toylamp, \"\", \"\", \"\", \"panel index of the toy lamp\")\n")
    insert_after(cli/option_docs.h "#ifdef TAVREL_SHOWS\n"
                 "TAVREL_SHOWS(toylamp, \"the number of the last toy beacon passed, 0 before the first\")\n")
  endif()
  # 6. its beacon in the beacon table
  if(NOT "beacon row" IN_LIST skip)
    insert_after(plugin/beacon_table.h "\"0: warning pattern, else clearing\", \"pzb90=1\")"
                 " \\\n    TAVREL_BEACON(kBeaconToy, 30, \"toy\", \"toy lamp\", \"not read\", \"the number the lamp shows\", \"toylamp\")")
  endif()
endfunction()

# Configures (once per build folder) and builds the copy; `result` gets
# "configure", "build" or "" and `said` what the tools printed.
function(build_copy result said)
  set(out "")
  set(err "")
  if(NOT EXISTS ${build}/CMakeCache.txt)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${build} -G ${GENERATOR}
                    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL 0)
      set(${result} configure PARENT_SCOPE)
      set(${said} "${out}${err}" PARENT_SCOPE)
      return()
    endif()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${said} "${out}${err}" PARENT_SCOPE)
  if(code EQUAL 0)
    set(${result} "" PARENT_SCOPE)
  elseif("${out}${err}" MATCHES "CMake Error|Re-run cmake|configuration")
    set(${result} configure PARENT_SCOPE)
  else()
    set(${result} build PARENT_SCOPE)
  endif()
endfunction()

function(check_dispatch code said)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${ROOT}/tests/configure/dispatcher_calls.cmake
                  RESULT_VARIABLE c OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${code} ${c} PARENT_SCOPE)
  set(${said} "${out}${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})

# The whole recipe: it builds, its test passes, every entry point reaches the host.
apply_recipe("")
build_copy(failed said)
if(failed)
  message(FATAL_ERROR "the toy system added by the whole recipe fails to ${failed}:\n${said}")
endif()
execute_process(COMMAND ${build}/toy_test RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the toy system's host test fails:\n${out}${err}")
endif()
check_dispatch(code said)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the toy system's entry points do not all reach the host:\n${said}")
endif()
message(STATUS "the whole recipe: the toy builds and its host test passes")

# Each part left out: what fails, and the words that name the part. Without the
# system's row and its frame-order entry the copy builds, and the named check of
# the dispatcher finds the entry points that would never run.
set(parts "option row" "key notes" "beacon row" "systems.h include" "frame-order entry" "CMake entry"
          "system-list row" "system-list row+frame-order entry")
set(names "toylamp" "option_docs.h must note every key" "kBeaconToy" "InitToy"
          "Toy: a frame hook is named once in kFrameOrder" "toy.cpp: a source file of" "Toy[^ ]* is not a member of [^ ]*System"
          "InitToy [(]toy.h[)]")
foreach(part IN LISTS parts)
  list(FIND parts "${part}" i)
  list(GET names ${i} name)
  string(REPLACE "+" ";" skip "${part}")
  apply_recipe("${skip}")
  build_copy(failed said)
  if(part STREQUAL "system-list row+frame-order entry")
    if(failed)
      message(FATAL_ERROR "without the ${part} the copy fails to ${failed}, not the named check:\n${said}")
    endif()
    check_dispatch(code said)
    if(code EQUAL 0)
      message(FATAL_ERROR "without the ${part} the check dispatcher_calls_every_entry_point passes")
    endif()
    set(failed "check dispatcher_calls_every_entry_point")
  elseif(NOT failed)
    message(FATAL_ERROR "without the ${part} the toy system still builds")
  endif()
  if(NOT said MATCHES "${name}")
    message(FATAL_ERROR "without the ${part} the ${failed} fails without naming '${name}':\n${said}")
  endif()
  message(STATUS "without the ${part}: the ${failed} fails, naming '${name}'")
  if(failed STREQUAL "configure")
    file(REMOVE_RECURSE ${build})
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
