# Opens the page in headless Chromium (check_page.mjs) and checks what it showed against the
# report's own facts (tests/report.cmake): the lines shown are the report, with its address
# relations; at each line the five values, where cursor points (or that the page says it does
# not know, during the table), and the line of main.cpp that is lit; no console error; no request
# for anything outside the file; at most 400 KB; and a phone's width needs no sideways scrolling.
#
#   cmake -DNODE=path -DCHROMIUM=path -DPAGE=file.html -DSOURCE=main.cpp [-DSCREENSHOT=file.png]
#         -P check_page.cmake
cmake_minimum_required(VERSION 3.18...3.31)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/report.cmake)

make_temporary_folder(work)
set(shown_report "${work}/report.txt")
execute_process(
  COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/check_page.mjs ${CHROMIUM} ${PAGE} ${shown_report}
          ${SCREENSHOT}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE transcript
  ERROR_VARIABLE errors
  TIMEOUT 120)
set(report_problem "the page showed no report")
if(EXISTS "${shown_report}")
  check_report_file("${shown_report}" report_problem)
endif()
file(REMOVE_RECURSE "${work}")

function(fail problem)
  message(FATAL_ERROR "${problem}\nWhat the page check saw:\n${transcript}${errors}")
endfunction()

if(NOT status EQUAL 0)
  fail("the page check ended with ${status}")
endif()
if(NOT report_problem STREQUAL "")
  fail("the page does not show the program's report: ${report_problem}")
endif()
if(NOT transcript MATCHES "console errors: 0\n")
  fail("the browser console showed errors")
endif()
if(NOT transcript MATCHES "requests outside the page: 0\n")
  fail("the page asked for something outside its own file")
endif()
file(SIZE "${PAGE}" page_size)
if(page_size GREATER 409600)
  fail("the page is ${page_size} bytes, more than 400 KB")
endif()
if(NOT transcript MATCHES "fits a phone's width: yes\n")
  fail("at a phone's width the page scrolls sideways")
endif()

# The line of main.cpp that writes a report line: the first that holds, as a C++ string literal,
# the text that starts the line (up to its first number or address), or for a table row, which
# starts with a number, the separator after it.
file(STRINGS "${SOURCE}" source_lines)
function(writing_line pattern result)
  set(first -1)
  foreach(value_start IN ITEMS " 0" " 1" " 2" " 3" " 4" " 5" " 6" " 7" " 8" " 9" " @")
    string(FIND "${pattern}" "${value_start}" position)
    if(position GREATER -1 AND (first EQUAL -1 OR position LESS first))
      set(first ${position})
    endif()
  endforeach()
  if(pattern MATCHES "^[0-9]+(\t\t)")
    set(text "${CMAKE_MATCH_1}")
  elseif(first GREATER -1)
    math(EXPR length "${first} + 1")
    string(SUBSTRING "${pattern}" 0 ${length} text)
  else()
    set(text "${pattern}")
  endif()
  string(REPLACE "\t" "\\t" literal "\"${text}")
  set(number 0)
  foreach(line IN LISTS source_lines)
    math(EXPR number "${number} + 1")
    string(FIND "${line}" "${literal}" found)
    if(found GREATER -1)
      set(${result} ${number} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  fail("no line of ${SOURCE} holds ${literal}")
endfunction()

# Replays the report: the values after each line, and where cursor points during the walk.
set(values ${report_initial_values})
set(moves 0)
set(in_table OFF)
set(line_number 0)
foreach(pattern IN LISTS report_pattern)
  math(EXPR line_number "${line_number} + 1")
  if(pattern MATCHES "^move pointer up")
    math(EXPR moves "${moves} + 1")
  elseif(pattern MATCHES "^reset first element to index (-?[0-9]+)$")
    list(REMOVE_AT values 0)
    list(INSERT values 0 ${CMAKE_MATCH_1})
  elseif(pattern MATCHES "^all values in array")
    set(in_table ON)
  endif()
  set(cursor ${moves})
  if(in_table)
    set(cursor none)
  endif()
  string(REPLACE ";" "," shown_values "${values}")
  writing_line("${pattern}" lit)
  set(expected "step ${line_number}: cursor ${cursor} values ${shown_values} lit ${lit}")
  string(FIND "${transcript}" "${expected}\n" found)
  if(found EQUAL -1)
    string(REGEX MATCH "step ${line_number}: [^\n]*" actual "${transcript}")
    fail("at report line ${line_number} the page showed \"${actual}\", expected \"${expected}\"")
  endif()
endforeach()
message(STATUS "the page showed the report and all ${line_number} steps as the report tells them")
