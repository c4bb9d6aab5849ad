# The tour as a learner sees it, on an 80x24 terminal (tmux, on a socket of its own): at every
# stop, what must be read there (the heading, the statement that ran, the explanation and the
# picture) is on the screen when the prompt returns, and no line of the tour's own is wider than
# the screen. Then the program runs to its end and the terminal is closed, as a learner closes its
# window: within a second nothing of the debugger or the program may be left running.
#
#   cmake -DDEBUGGER=gdb|lldb -DCOMMAND=path -DPROGRAM=path -DTOUR_DIR=dir [-DPYTHONPATH=dir]
#         -DTMUX=path -P check_screen.cmake
cmake_minimum_required(VERSION 3.18...3.31)

string(RANDOM LENGTH 8 socket)
set(socket "pointer-demo-tour-${socket}")
set(tmux ${TMUX} -L ${socket})
set(environment "POINTER_DEMO_TOUR=")
if(DEBUGGER STREQUAL "gdb")
  set(start "${COMMAND} -q -nx -x '${TOUR_DIR}/gdb_tour.py' '${PROGRAM}'")
else()
  # As tour/start does: the system's Python, and where Debian 12 keeps lldb's module.
  list(APPEND environment "PATH=/usr/bin:$ENV{PATH}")
  if(PYTHONPATH)
    list(APPEND environment "PYTHONPATH=${PYTHONPATH}")
  endif()
  set(start "${COMMAND} --no-lldbinit -o 'command script import ${TOUR_DIR}/lldb_tour.py' '${PROGRAM}'")
endif()

function(fail problem)
  execute_process(COMMAND ${tmux} capture-pane -p -J OUTPUT_VARIABLE screen ERROR_QUIET)
  execute_process(COMMAND ${tmux} kill-server OUTPUT_QUIET ERROR_QUIET)
  message(FATAL_ERROR "${problem}\nThe screen:\n${screen}")
endfunction()

# The screen as it stands: its 24 rows, and all that was written, with the lines the terminal
# wrapped joined.
function(read_screen rows joined)
  execute_process(COMMAND ${tmux} capture-pane -p OUTPUT_VARIABLE screen)
  set(${rows} "${screen}" PARENT_SCOPE)
  execute_process(COMMAND ${tmux} capture-pane -p -J -S - OUTPUT_VARIABLE screen)
  set(${joined} "${screen}" PARENT_SCOPE)
endfunction()

# Waits, up to 10 s, for the stop's heading to be written and then the prompt on the last line.
function(wait_for_stop number rows joined)
  foreach(try RANGE 100)
    read_screen(screen whole)
    string(STRIP "${screen}" stripped)
    if(whole MATCHES "== Stop ${number}: " AND stripped MATCHES "\\((gdb|lldb)\\)$")
      set(${rows} "${screen}" PARENT_SCOPE)
      set(${joined} "${whole}" PARENT_SCOPE)
      return()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
  endforeach()
  fail("stop ${number} did not come, with the prompt after it, within 10 s")
endfunction()

execute_process(COMMAND ${tmux} -f /dev/null new-session -d -x 80 -y 24
                        "${CMAKE_COMMAND} -E env ${environment} ${start}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tmux could not start the tour")
endif()
execute_process(COMMAND ${tmux} set-option -g remain-on-exit off OUTPUT_QUIET ERROR_QUIET)

foreach(number RANGE 1 10)
  if(number GREATER 1)
    execute_process(COMMAND ${tmux} send-keys c Enter)
  endif()
  wait_for_stop(${number} screen joined)
  # What the stop must show, on the screen as the prompt returns.
  set(heading "== Stop ${number}: ")
  foreach(needed IN ITEMS "${heading}" "\n    element       address" "\n    buffer\\[0\\] " "\n    buffer\\[4\\] "
                          "\n  (ran|=>) +[0-9]+  ")
    if(NOT screen MATCHES "${needed}")
      fail("at stop ${number} the screen does not show what matches \"${needed}\" when the prompt returns")
    endif()
  endforeach()
  # The tour's own lines, from the heading on: none wider than the screen.
  string(FIND "${joined}" "${heading}" at)
  string(SUBSTRING "${joined}" ${at} -1 own)
  string(REPLACE ";" "," own "${own}")
  string(REPLACE "\n" ";" own "${own}")
  foreach(line IN LISTS own)
    string(LENGTH "${line}" width)
    if(width GREATER 80)
      fail("at stop ${number} a line is ${width} columns wide: ${line}")
    endif()
  endforeach()
endforeach()
message(STATUS "${DEBUGGER}: all 10 stops fit an 80x24 screen")

# The debugger, the program and whatever stands between them, as processes: the pane's process
# (the debugger) and all its descendants.
execute_process(COMMAND ${tmux} display -p "#{pane_pid}" OUTPUT_VARIABLE pane OUTPUT_STRIP_TRAILING_WHITESPACE)
set(processes ${pane})
set(unseen ${pane})
while(unseen)
  list(POP_FRONT unseen parent)
  file(GLOB children_files /proc/${parent}/task/*/children)
  foreach(children_file IN LISTS children_files)
    file(READ ${children_file} children)
    string(REGEX MATCHALL "[0-9]+" children "${children}")
    list(APPEND processes ${children})
    list(APPEND unseen ${children})
  endforeach()
endwhile()
list(LENGTH processes count)
if(count LESS 2)
  fail("the program is not running under ${DEBUGGER} at the last stop")
endif()

# The program let go to its end, where a closed terminal once left lldb spinning; then the
# terminal closed: the debugger gets SIGHUP. A process ended is gone or a zombie.
execute_process(COMMAND ${tmux} send-keys c Enter)
foreach(try RANGE 100)
  read_screen(screen whole)
  if(whole MATCHES "exited (with|normally)|has ended with exit status")
    break()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
endforeach()
execute_process(COMMAND ${tmux} kill-server)
foreach(try RANGE 10)
  set(alive "")
  foreach(process IN LISTS processes)
    if(EXISTS /proc/${process}/stat)
      file(READ /proc/${process}/stat stat)
      if(NOT stat MATCHES "^[0-9]+ \\([^)]*\\) Z")
        list(APPEND alive ${process})
      endif()
    endif()
  endforeach()
  if(NOT alive)
    message(STATUS "${DEBUGGER}: the program ran to its end, the terminal closed, and all ${count} processes ended within ${try}00 ms")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
endforeach()
foreach(process IN LISTS alive)
  execute_process(COMMAND kill -KILL ${process} ERROR_QUIET)
endforeach()
message(FATAL_ERROR "${DEBUGGER}: a second after the terminal closed, these were still running: ${alive}")
