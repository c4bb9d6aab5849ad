# Runs the tour and checks what it said against what the debugger answered at the same stop:
# every element it names, every value and distance in bytes, each store's old and new value, the
# picture, and the stop numbers. Addresses are compared with each other only, never with fixed
# values.
#
#   cmake -DDEBUGGER=gdb|lldb -DCOMMAND=path -DPROGRAM=path [-DPYTHONPATH=dir] -DTOUR_DIR=dir
#         [-DSCENARIO=name] [-DSELF_TEST=ON] [-DEMULATOR=qemu-user|wine [-DGDBSERVER=gdbserver.exe]]
#         -P check_tour.cmake
#
# SCENARIO names a row of the table below: the commands a learner types after the tour's first stop,
# and the stops the tour must then show. Without it the tour runs in batch mode, straight through,
# and must also show what the report (tests/report.cmake) says at each stop; with SELF_TEST the
# check must then reject that transcript damaged in any single detail. With EMULATOR (gdb only),
# the program runs under qemu-user's gdb server, or Wine runs GDBSERVER with it, and gdb connects.
#
# A system that will not let a debugger attach prints "pointer-demo tour skipped: ..." and the
# test that runs this file reports that as skipped.
cmake_minimum_required(VERSION 3.18...3.31)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/report.cmake)

# Each scenario: its name, the commands typed after the first stop ("|" between them; "gdb~lldb"
# where lldb's command is another), and the stops shown: S set-up, W and T the walk and store stop
# of step N, E the end, "/" a new run.
set(scenarios
    moved-cursor "c|print ++cursor|c|c|c|c|c|c|c" "S W0 T0 W1 T1 W2 T2 W3 T3"
    next-at-stops "c|next|next|next|c" "S W0 T0 W1"
    stepping "c|step|finish|until~thread step-over|next|next|c" "S W0 T0 W1~S W0 T0 W1 T1"
    run-half-way "c|c|run|c" "S W0 T0 / S W0"
    run-after-end "c|c|c|c|c|c|c|c|c|c|run|c" "S W0 T0 W1 T1 W2 T2 W3 T3 E / S W0"
    kill-and-start "c|kill|start~process launch --stop-at-entry|c|c" "S W0 / S W0"
    quit-half-way "c|c|quit" "S W0 T0"
    store-by-hand "c|next|print buffer[0] = 99|next|c" "S W0 T0 W1"
    crash "c|print cursor += 100000000|c" "S W0 X"
    delete-then-run "c|delete~breakpoint delete|run" "S W0"
    next-after-end "c|c|c|c|c|c|c|c|c|next" "S W0 T0 W1 T1 W2 T2 W3 T3 E"
    mid-line "stepi~thread step-inst|c" "S W0")
# What a scenario's transcript must also say (regular expressions, "for gdb~for lldb" where
# they differ): the old value a learner stored by hand, which lldb cannot see, so says when it
# read it; a crash explained; deleted breakpoints owned up to; a stop's line reached part-way
# through; a step past the tour's last stop.
set(facts_store-by-hand
    "buffer\\[0\\] changed through firstElement: old value 99, new value 0~buffer\\[0\\] changed through firstElement: old value 1, new value 0"
    "went from 99 to 0:~went from 1 to 0 \\(1 as it was when the program reached line [0-9]+\\):")
set(facts_crash "== The program stopped with [^\n]*SIGSEGV" "It stopped in main.cpp line [0-9]+, `std::cout << [^`]*\\*cursor")
set(facts_mid-line "main.cpp line [0-9]+, part-way through the statement: the tour stops at its start")
set(facts_next-after-end "main.cpp line [0-9]+, after the tour's last stop: `c` lets the program end")
set(facts_delete-then-run "A breakpoint of the tour's is gone or disabled: the tour will not stop there")

if(DEBUGGER STREQUAL "gdb")
  set(run_tour "${COMMAND}" -nx -batch -x "${TOUR_DIR}/gdb_tour.py")
  set(then -ex)
elseif(DEBUGGER STREQUAL "lldb")
  set(run_tour "${COMMAND}" --no-lldbinit --batch -o "command script import ${TOUR_DIR}/lldb_tour.py")
  set(then -o)
else()
  message(FATAL_ERROR "usage: cmake -DDEBUGGER=gdb|lldb -DCOMMAND=path -DPROGRAM=path -DTOUR_DIR=dir [-DSCENARIO=name] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

# Of "for gdb~for lldb", this debugger's part.
macro(this_debuggers variable)
  if(${variable} MATCHES "^(.*)~(.*)$")
    if(DEBUGGER STREQUAL "gdb")
      set(${variable} "${CMAKE_MATCH_1}")
    else()
      set(${variable} "${CMAKE_MATCH_2}")
    endif()
  endif()
endmacro()

# The stops of a whole run with this many walk steps: set-up, a walk and a store stop for each,
# and the end.
function(whole_tour walk_steps result)
  set(stops S)
  math(EXPR last_step "${walk_steps} - 1")
  foreach(step RANGE ${last_step})
    string(APPEND stops " W${step} T${step}")
  endforeach()
  set(${result} "${stops} E" PARENT_SCOPE)
endfunction()

# The stops a scenario must show, or those of the report in batch mode.
set(mode batch)
set(expected_stops "")
if(SCENARIO STREQUAL "refused")
  set(expected_stops "")
elseif(SCENARIO STREQUAL "edited")
  whole_tour(${WALK_STEPS} expected_stops)
elseif(SCENARIO)
  list(FIND scenarios "${SCENARIO}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no scenario ${SCENARIO}")
  endif()
  math(EXPR at_commands "${at} + 1")
  math(EXPR at_stops "${at} + 2")
  list(GET scenarios ${at_commands} commands)
  list(GET scenarios ${at_stops} expected_stops)
  this_debuggers(expected_stops)
  string(REPLACE "|" ";" commands "${commands}")
  foreach(command IN LISTS commands)
    this_debuggers(command)
    list(APPEND run_tour ${then} "${command}")
  endforeach()
  set(mode script)
else()
  list(LENGTH report_store_values walk_steps)
  whole_tour(${walk_steps} expected_stops)
endif()

# Whatever the debugger or the tour leaves in the temporary folder goes with this one.
make_temporary_folder(scratch)
set(environment POINTER_DEMO_TOUR=${mode} "TMPDIR=${scratch}")
if(PYTHONPATH)
  list(APPEND environment "PYTHONPATH=${PYTHONPATH}")
endif()
if(DEBUGGER STREQUAL "lldb")
  # As tour/start does: lldb's Python is the system's, whatever python3 comes first on PATH.
  list(APPEND environment "PATH=/usr/bin:$ENV{PATH}")
endif()
set(emulated)
if(EMULATOR)
  # The program's report goes to the debugger's input, which reads none in batch mode.
  string(RANDOM LENGTH 4 ALPHABET 0123456789 port)
  math(EXPR port "20000 + ${port}")
  if(GDBSERVER)
    set(emulated COMMAND ${EMULATOR} ${GDBSERVER} localhost:${port} ${PROGRAM})
  else()
    set(emulated COMMAND ${EMULATOR} -g ${port} ${PROGRAM})
  endif()
  list(APPEND environment "POINTER_DEMO_TOUR_REMOTE=localhost:${port}")
endif()
execute_process(
  ${emulated}
  COMMAND ${CMAKE_COMMAND} -E env ${environment} ${run_tour} "${PROGRAM}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE transcript
  ERROR_VARIABLE transcript
  TIMEOUT 120)
file(REMOVE_RECURSE "${scratch}")
if(status EQUAL 77)
  message("pointer-demo tour skipped: the system does not let ${DEBUGGER} attach to a program (ptrace)\n${transcript}")
  return()
endif()

# Sets `problem` to the first thing the transcript says that the debugger's own answers, the
# picture's rows or the expected stops contradict, or to "" if there is none.
function(judge transcript status problem)
  macro(wrong text)
    set(${problem} "${text}" PARENT_SCOPE)
    return()
  endmacro()

  if(transcript MATCHES "Traceback|Python Exception|Error occurred in Python")
    wrong("a Python error reached the learner")
  endif()
  if(SCENARIO STREQUAL "refused")
    if(status EQUAL 0)
      wrong("the tour of a build it cannot show ended with 0")
    endif()
    string(REGEX MATCHALL "pointer-demo tour: [^\n]*" refusals "${transcript}")
    list(LENGTH refusals refusal_count)
    if(NOT refusal_count EQUAL 1 OR NOT refusals MATCHES "${EXPECTED_REFUSAL}.*Build the tour's debug build and open it with: sh tour/start$")
      wrong("the tour did not refuse in one line saying \"${EXPECTED_REFUSAL}\"")
    endif()
    set(${problem} "" PARENT_SCOPE)
    return()
  endif()
  if(NOT status EQUAL 0)
    wrong("the ${DEBUGGER} tour ended with ${status}, not 0")
  endif()
  if(transcript MATCHES "pointer-demo tour: [^\n]*open it with")
    wrong("the tour refused to go on")
  endif()

  # One block of lines for each stop, from its heading to the next one.
  string(REPLACE ";" "<semicolon>" text "${transcript}")
  string(REPLACE "\n" ";" lines "${text}")
  set(count 0)
  set(run_stops_seen 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^== Stop ([0-9]+):")
      set(run_stops_seen ${CMAKE_MATCH_1})
    endif()
    if(line MATCHES "^== Stop ([0-9]+): (.*)$")
      math(EXPR count "${count} + 1")
      set(s${count}_number ${CMAKE_MATCH_1})
      set(s${count}_title "${CMAKE_MATCH_2}")
      set(s${count}_lines "")
    elseif(line MATCHES "^== The program stopped with (.*)$")
      # A crash: a block of its own, numbered as the stop after the last one.
      math(EXPR count "${count} + 1")
      math(EXPR s${count}_number "${run_stops_seen} + 1")
      set(s${count}_title "the program stopped with ${CMAKE_MATCH_1}")
      set(s${count}_lines "")
    elseif(count GREATER 0)
      list(APPEND s${count}_lines "${line}")
    endif()
  endforeach()

  if(count EQUAL 0)
    wrong("the tour showed no stop")
  endif()
  set(shown "")
  set(run_stops 0)
  set(element_size "")
  set(length "")
  foreach(n RANGE 1 ${count})
    set(title "${s${n}_title}")
    set(where "stop ${n} (\"${title}\")")
    # The stop numbers count from 1 in each run of the program.
    if(s${n}_number EQUAL 1)
      if(run_stops GREATER 0)
        string(APPEND shown " /")
      endif()
      set(run_stops 0)
    endif()
    math(EXPR run_stops "${run_stops} + 1")
    if(NOT s${n}_number EQUAL run_stops AND NOT s${n}_title MATCHES "^the program stopped")
      wrong("${where} is numbered ${s${n}_number}, but it is stop ${run_stops} of its run")
    endif()
    if(title STREQUAL "set-up")
      set(code S)
    elseif(title MATCHES "^the program stopped with ")
      set(code X)
    elseif(title MATCHES "^the walk, step ([0-9]+)$")
      set(code W${CMAKE_MATCH_1})
    elseif(title MATCHES "^a store through firstElement, step ([0-9]+)$")
      set(code T${CMAKE_MATCH_1})
    elseif(title STREQUAL "the end")
      set(code E)
    else()
      wrong("${where} has an unknown title")
    endif()
    string(APPEND shown " ${code}")

    # The stop's prose as one line, and each command's answer: its first line, and the words of a
    # memory read.
    string(REPLACE ";" " " prose "${s${n}_lines}")
    set(command "")
    set(rows 0)
    set(cursor_row "")
    set(first_row "")
    set(words "")
    foreach(line IN LISTS s${n}_lines)
      if(line MATCHES "^\\((gdb|lldb)\\) (.*)$")
        string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_2}" command)
        set(answer_${command} "")
      elseif(line MATCHES "^    buffer\\[([0-9]+)\\] +0x([0-9a-f]+) +(-?[0-9]+)( += firstElement)?( +<- cursor)?$")
        if(NOT CMAKE_MATCH_1 EQUAL rows)
          wrong("${where}: the picture's row ${rows} is buffer[${CMAKE_MATCH_1}]")
        endif()
        math(EXPR address_${rows} "0x${CMAKE_MATCH_2}")
        set(value_${rows} ${CMAKE_MATCH_3})
        if(CMAKE_MATCH_4)
          set(first_row ${rows})
        endif()
        if(CMAKE_MATCH_5)
          set(cursor_row ${rows})
        endif()
        math(EXPR rows "${rows} + 1")
      elseif(NOT command STREQUAL "")
        if(command MATCHES "^x_" AND line MATCHES "^0x[0-9a-f]+:(.*)$")
          # gdb writes four words on a line, lldb one.
          string(REGEX MATCHALL "-?[0-9]+" line_words "${CMAKE_MATCH_1}")
          list(APPEND words ${line_words})
        endif()
        if(answer_${command} STREQUAL "")
          # The value at the end of the first line: gdb writes "$1 = 2", lldb 14 "(int) $1 = 2"
          # and lldb 19 "(int) 2"; a pointer ends with its address.
          if(line MATCHES "[ =]0x([0-9a-f]+)$")
            math(EXPR answer_${command} "0x${CMAKE_MATCH_1}")
          elseif(line MATCHES "[ =](-?[0-9]+|true|false)$")
            set(answer_${command} "${CMAKE_MATCH_1}")
          else()
            set(answer_${command} "(${line})")
          endif()
        endif()
      endif()
    endforeach()

    # The debugger's answers to the commands the tour showed at this stop.
    # The element a store changed, as its sentence names it, and the commands it showed for it.
    set(stored_in 0)
    if(prose MATCHES "buffer\\[([0-9]+)\\] changed through firstElement")
      set(stored_in ${CMAKE_MATCH_1})
    endif()
    foreach(pair IN ITEMS "a_length=print sizeof buffer / sizeof buffer[0]" "a_size=print sizeof buffer[0]"
                          "a_index=print cursor - buffer" "a_under_cursor=print *cursor"
                          "a_first=print buffer[${stored_in}]" "a_same=print &firstElement == &buffer[${stored_in}]"
                          "a_bytes=print (char *)&buffer[1] - (char *)&buffer[0]"
                          "a_elements=print &buffer[1] - &buffer[0]")
      string(REGEX MATCH "^([a-z_]+)=(.*)$" pair "${pair}")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_2}" key)
      set(${CMAKE_MATCH_1} "${answer_${key}}")
      set(answer_${key} "")
    endforeach()

    macro(expect what actual wanted)
      if(NOT "${actual}" STREQUAL "${wanted}")
        wrong("${where}: ${what} is \"${actual}\", but ${wanted} was expected")
      endif()
    endmacro()

    # The picture: one row for each element, one element size apart, at the addresses it had at
    # set-up, firstElement on buffer[0], cursor on the element whose address cursor holds.
    if(code STREQUAL "X")
      if(NOT prose MATCHES "is undefined behaviour, and this is one thing it can do" OR NOT prose MATCHES "`run` starts the tour again")
        wrong("${where}: the crash is not explained")
      endif()
      continue()
    endif()
    if(code STREQUAL "S")
      if(NOT prose MATCHES "buffer is an array of ([0-9]+) ([a-z ]+)s, ([0-9]+) bytes each")
        wrong("${where} does not say how many elements buffer holds, of which type, and their size")
      endif()
      set(length ${CMAKE_MATCH_1})
      set(element_type "${CMAKE_MATCH_2}")
      set(element_size ${CMAKE_MATCH_3})
      if(NOT prose MATCHES "firstElement is a reference: another name for buffer\\[([0-9]+)\\]")
        wrong("${where} does not say which element firstElement names")
      endif()
      set(named_element ${CMAKE_MATCH_1})
      expect("the length it names (sizeof buffer / sizeof buffer[0])" ${length} "${a_length}")
      expect("the element size it names (sizeof buffer[0])" ${element_size} "${a_size}")
    endif()
    if(length STREQUAL "")
      wrong("${where} comes before any set-up")
    endif()
    expect("the number of rows in the picture" ${rows} ${length})
    math(EXPR last_row "${length} - 1")
    foreach(row RANGE ${last_row})
      if(code STREQUAL "S")
        set(setup_address_${row} ${address_${row}})
      endif()
      expect("the address of buffer[${row}]" ${address_${row}} ${setup_address_${row}})
      if(row GREATER 0)
        math(EXPR previous_row "${row} - 1")
        math(EXPR distance "${address_${row}} - ${address_${previous_row}}")
        expect("the distance from buffer[${previous_row}] to buffer[${row}]" ${distance} ${element_size})
      endif()
    endforeach()
    expect("the row firstElement names" "${first_row}" "${named_element}")

    # Where cursor points, as the debugger answered `print cursor - buffer`, in the picture and in
    # the sentence; outside the array, the sentence must say that reading it is undefined.
    if(code STREQUAL "S" OR code MATCHES "^W")
      set(index "${a_index}")
      if(NOT index MATCHES "^-?[0-9]+$")
        wrong("${where}: `print cursor - buffer` answered ${index}")
      endif()
      if(index GREATER_EQUAL 0 AND index LESS length)
        expect("the row cursor points at" "${cursor_row}" ${index})
        if(code STREQUAL "S")
          set(pattern "cursor is a pointer: it holds the address of buffer\\[([0-9]+)\\]")
        else()
          set(pattern "cursor now holds the address of buffer\\[([0-9]+)\\], and \\*cursor is the ${element_type} stored there, (-?[0-9.]+)\\.")
        endif()
        if(NOT prose MATCHES "${pattern}")
          wrong("${where} does not say which element cursor points at")
        endif()
        set(said_value "${CMAKE_MATCH_2}")
        expect("the element it says cursor points at" "${CMAKE_MATCH_1}" "${index}")
        if(code MATCHES "^W")
          expect("the value it gives for *cursor" "${said_value}" "${a_under_cursor}")
          expect("*cursor in the picture" "${value_${index}}" "${a_under_cursor}")
        endif()
      elseif(index EQUAL length AND NOT prose MATCHES "one past the end of buffer[^.]*: a pointer may point there, but it is not an element, so reading \\*cursor there is undefined behaviour")
        wrong("${where}: cursor is one past the end of the array, and it does not say what that allows")
      elseif(NOT index EQUAL length AND NOT prose MATCHES "outside buffer, beyond one past its end: making such a pointer is already undefined behaviour")
        wrong("${where}: cursor - buffer is ${index}, outside the array, and it does not say that forming it is undefined")
      endif()
    endif()
    # How far the statement moved cursor: a whole number of elements, each element_size bytes;
    # in batch mode, where nobody moves it by hand, the distance between this walk stop's
    # element and the one before.
    if(code MATCHES "^W")
      if(NOT prose MATCHES "(it moved cursor|since the last stop, cursor moved) up ([0-9]+) ${element_type}s?, ([0-9]+) bytes\\.")
        wrong("${where} does not say how far the statement moved cursor, in ${element_type}s and bytes")
      endif()
      set(moved_elements ${CMAKE_MATCH_2})
      math(EXPR moved_bytes "${moved_elements} * ${element_size}")
      expect("the bytes it says cursor moved" "${CMAKE_MATCH_3}" ${moved_bytes})
      if(mode STREQUAL "batch" AND NOT "${last_index}" STREQUAL "")
        math(EXPR moved_by "${index} - ${last_index}")
        expect("the elements it says cursor moved" "${moved_elements}" ${moved_by})
      endif()
      set(last_index ${index})
    elseif(code STREQUAL "S")
      set(last_index ${index})
    endif()

    # A store: the old value is what the last picture showed, the new one what the debugger reads.
    # A store: into the element firstElement names; the old value is what the last picture
    # showed (unless the learner stored there by hand), the new one what the debugger reads.
    if(code MATCHES "^T")
      if(NOT prose MATCHES "buffer\\[([0-9]+)\\] changed through firstElement: old value (-?[0-9.]+), new value (-?[0-9.]+)")
        wrong("${where} does not give the stored element's old and new value")
      endif()
      set(old "${CMAKE_MATCH_2}")
      set(new "${CMAKE_MATCH_3}")
      expect("the element the store changed" "${CMAKE_MATCH_1}" "${named_element}")
      if(NOT SCENARIO STREQUAL "store-by-hand")
        expect("the old value of buffer[${named_element}]" "${old}" "${last_stored_value}")
      endif()
      expect("the new value of buffer[${named_element}]" "${new}" "${a_first}")
      if(NOT prose MATCHES "buffer\\[${named_element}\\] went from ${old} to ${new}[ :(]")
        wrong("${where}: its sentence and its old and new value disagree")
      endif()
      expect("&firstElement == &buffer[${named_element}]" "${a_same}" true)
      expect("buffer[${named_element}] in the picture" "${value_${named_element}}" "${a_first}")
    endif()
    set(last_stored_value "${value_${named_element}}")

    if(code STREQUAL "E")
      if(NOT prose MATCHES "In memory the ([0-9]+) ${element_type}s lie side by side, ([0-9]+) bytes each")
        wrong("${where} does not say how the elements lie in memory")
      endif()
      expect("the number of elements it says lie in memory" "${CMAKE_MATCH_1}" ${length})
      expect("the distance in bytes it names" "${CMAKE_MATCH_2}" "${a_bytes}")
      expect("&buffer[1] - &buffer[0]" "${a_elements}" 1)
      set(values "")
      foreach(row RANGE ${last_row})
        list(APPEND values ${value_${row}})
      endforeach()
      expect("the words in memory" "${words}" "${values}")
    endif()

    # Against the report, in batch mode: the values at each stop are what its lines say.
    if(NOT SCENARIO)
      if(code MATCHES "^T([0-9]+)$")
        list(GET report_store_values ${CMAKE_MATCH_1} stored)
        expect("buffer[0] after the store, as the report has it" "${value_0}" ${stored})
      elseif(code MATCHES "^W([0-9]+)$")
        math(EXPR row "${CMAKE_MATCH_1} + 1")
        list(GET report_initial_values ${row} reported)
        expect("*cursor, as the report has it" "${a_under_cursor}" ${reported})
      elseif(code STREQUAL "E")
        expect("the values at the end, as the report has them" "${values}" "${report_final_values}")
      endif()
    endif()
  endforeach()

  string(STRIP "${shown}" shown)
  string(REPLACE "\n" " " flat "${transcript}")
  foreach(fact IN LISTS facts_${SCENARIO})
    this_debuggers(fact)
    if(NOT flat MATCHES "${fact}")
      wrong("the tour does not say what matches \"${fact}\"")
    endif()
  endforeach()
  if(NOT shown STREQUAL expected_stops)
    wrong("the tour showed the stops \"${shown}\" (S set-up, W walk, T store, E end, / a new run), expected \"${expected_stops}\"")
  endif()
  if(mode STREQUAL "batch")
    if(NOT transcript MATCHES "pointer-demo tour: saw all ${count} stops")
      wrong("the tour did not say that it saw all ${count} stops")
    endif()
    # The end comes after the table: the report's last line is written before it.
    if(NOT EMULATOR AND NOT SCENARIO)
      list(GET report_pattern -1 last_line)
      string(REPLACE "@" "0x[0-9a-f]+" last_line "${last_line}")
      string(FIND "${transcript}" "== Stop ${count}: the end" end_at)
      string(SUBSTRING "${transcript}" 0 ${end_at} before_end)
      if(NOT before_end MATCHES "\n${last_line}\n")
        wrong("the end stop comes before the report's last line")
      endif()
    endif()
  endif()
  set(${problem} "" PARENT_SCOPE)
endfunction()

judge("${transcript}" "${status}" problem)
if(NOT problem STREQUAL "")
  message(FATAL_ERROR "${problem}\nThe whole transcript:\n${transcript}")
endif()

# Transcripts wrong in a single detail, each of which the check must reject: a name, a regular
# expression, and what replaces what it matches.
set(tour_damages
    WrongElementNamed "address of buffer\\[2\\], and" "address of buffer[3], and"
    OneByte " 4 bytes" " 1 bytes"
    OldValueAsNew "old value 1, new value 0" "old value 0, new value 0"
    StoreSentenceDisagrees "from 2([ \n])to([ \n])3:" "from 3\\1to\\22:"
    MissedStop "\n== Stop 5: [^\n]*\n" "\n"
    StopNumberedTwice "== Stop 3:" "== Stop 2:"
    CursorArrowElsewhere "(\n    buffer\\[0\\][^\n]*)\n(    buffer\\[1\\][^\n]*)  <- cursor" "\\1  <- cursor\n\\2"
    EndBeforeTable "\n4\t\t5\t\t0x[0-9a-f]+\t\t1 integer \n" "\n"
    WordsInMemory "(\n0x[0-9a-f]+:[ \t]+)3([ \t\n])" "\\19\\2"
    PythonError "\n== Stop 4" "\nTraceback (most recent call last):\n== Stop 4"
    NoVerdict "saw all" "saw")
if(SELF_TEST)
  while(tour_damages)
    list(POP_FRONT tour_damages name from to)
    string(REGEX REPLACE "${from}" "${to}" damaged "${transcript}")
    if(damaged STREQUAL transcript)
      message(FATAL_ERROR "${name}: the transcript has no \"${from}\"\n${transcript}")
    endif()
    judge("${damaged}" "${status}" damage_problem)
    if(damage_problem STREQUAL "")
      message(FATAL_ERROR "${name}: a damaged transcript was accepted")
    endif()
    message(STATUS "${name}: rejected: ${damage_problem}")
  endwhile()
endif()
message(STATUS "the ${DEBUGGER} tour (${mode} ${SCENARIO}) said only what the program held")
