# Runs tour/start as a learner does, in a terminal (script(1) gives it one), in a copy of the
# project: with CXXFLAGS=-O2 in the environment and an optimised build left in build/tour; in a
# copy of that copy, whose build/tour was made elsewhere; with a syntax error in main.cpp; and
# with its input not a terminal. Each must end as the README says.
#
#   cmake -DSOURCE_DIR=dir -DDEBUGGER=gdb|lldb -DSCRIPT=path-of-script(1) -P check_start.cmake
cmake_minimum_required(VERSION 3.18...3.31)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/report.cmake)

make_temporary_folder(scratch)
set(first "${scratch}/first copy")
file(MAKE_DIRECTORY "${first}")
foreach(item IN ITEMS CMakeLists.txt cmake man packaging src tests tour web LICENSE)
  file(COPY "${SOURCE_DIR}/${item}" DESTINATION "${first}")
endforeach()

function(fail problem output)
  file(REMOVE_RECURSE "${scratch}")
  message(FATAL_ERROR "${problem}\nWhat tour/start said:\n${output}")
endfunction()

# Runs tour/start in FOLDER through script(1), with the environment given, in batch mode.
function(start folder result output)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env POINTER_DEMO_TOUR=batch ${ARGN} ${SCRIPT} -qec "sh tour/start ${DEBUGGER}" /dev/null
    WORKING_DIRECTORY "${folder}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE said
    ERROR_VARIABLE said
    TIMEOUT 240)
  set(${result} "${status}" PARENT_SCOPE)
  set(${output} "${said}" PARENT_SCOPE)
endfunction()

# An earlier optimised build in build/tour, and -O2 in the environment: the tour's build is still
# its own.
execute_process(COMMAND ${CMAKE_COMMAND} -S "${first}" -B "${first}/build/tour" -DCMAKE_BUILD_TYPE=Debug
                        -DCMAKE_CXX_FLAGS=-O2 OUTPUT_QUIET ERROR_QUIET)
start("${first}" status said CXXFLAGS=-O2 CFLAGS=-O2)
if(NOT status EQUAL 0 OR NOT said MATCHES "pointer-demo tour: saw all [0-9]+ stops")
  fail("with CXXFLAGS=-O2 and an optimised build/tour, tour/start did not tour the program (status ${status})" "${said}")
endif()
message(STATUS "CXXFLAGS=-O2 and an optimised cache: the tour's own build, toured")

# The project copied with its build folder: made afresh for its new place.
set(second "${scratch}/second copy")
file(COPY "${first}/" DESTINATION "${second}")
start("${second}" status said)
if(NOT status EQUAL 0 OR NOT said MATCHES "was made in [^\n]*first copy; making it afresh here"
   OR NOT said MATCHES "pointer-demo tour: saw all [0-9]+ stops")
  fail("a copy with the build folder of another place was not made afresh and toured (status ${status})" "${said}")
endif()
message(STATUS "a copied build/tour: made afresh, toured")

# A syntax error: the compiler's words, then one line of the tour's own, and a failure.
file(READ "${second}/src/main.cpp" source)
string(REPLACE "++cursor;" "++cursor" broken "${source}")
file(WRITE "${second}/src/main.cpp" "${broken}")
start("${second}" status said)
if(status EQUAL 0 OR NOT said MATCHES "error"
   OR NOT said MATCHES "tour/start: the build failed: fix src/main.cpp at the line the compiler named above")
  fail("a syntax error did not end tour/start with its own line and a failure (status ${status})" "${said}")
endif()
message(STATUS "a syntax error: the compiler's words, tour/start's line, status ${status}")

# Input that is not a terminal: a refusal, and a failure.
execute_process(COMMAND sh tour/start ${DEBUGGER} WORKING_DIRECTORY "${first}" INPUT_FILE /dev/null
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said TIMEOUT 60)
if(status EQUAL 0 OR NOT said MATCHES "tour/start: the tour waits for you to type at each stop")
  fail("tour/start with its input not a terminal did not refuse (status ${status})" "${said}")
endif()
message(STATUS "input not a terminal: refused, status ${status}")
file(REMOVE_RECURSE "${scratch}")
