# pointer-demo's report: every line it writes, the relations between its addresses, and the damaged
# samples that prove the check below rejects what is wrong. Every test that judges a report uses
# this file, through check_report.cmake or by include().
#
# ADDRESS_DIGITS=N, where set, expects addresses as MSVC's library writes them: N uppercase
# hexadecimal digits and no 0x; otherwise they are 0x and lowercase digits without leading zeros.

# Every line of the report, with '@' where an address stands.
set(report_pattern
    "buffer[0] value 1 location @"
    "move pointer up one integer value 2"
    "reset first element to index 0"
    "move pointer up one integer value 3"
    "reset first element to index 1"
    "move pointer up one integer value 4"
    "reset first element to index 2"
    "move pointer up one integer value 5"
    "reset first element to index 3"
    "final value of buffer[0] 3"
    "all values in array "
    "index\t\tvalue\t\tlocation\t\tincrement"
    "=====\t\t=====\t\t========\t\t========="
    "0\t\t3\t\t@"
    "1\t\t2\t\t@\t\t1 integer "
    "2\t\t3\t\t@\t\t1 integer "
    "3\t\t4\t\t@\t\t1 integer "
    "4\t\t5\t\t@\t\t1 integer ")
list(LENGTH report_pattern report_lines)

# What the report says about the array, as lists: the values it starts with (buffer[0] from line 1,
# the others from the walk lines, which show each element as cursor reaches it), the value each
# store leaves in buffer[0], and the values in the table.
set(report_initial_values)
set(report_store_values)
set(report_final_values)
foreach(line IN LISTS report_pattern)
  if(line MATCHES "^buffer\\[0\\] value (-?[0-9]+) location @$")
    list(APPEND report_initial_values ${CMAKE_MATCH_1})
  elseif(line MATCHES "^move pointer up one integer value (-?[0-9]+)$")
    list(APPEND report_initial_values ${CMAKE_MATCH_1})
  elseif(line MATCHES "^reset first element to index (-?[0-9]+)$")
    list(APPEND report_store_values ${CMAKE_MATCH_1})
  elseif(line MATCHES "^[0-9]+\t\t(-?[0-9]+)\t\t@")
    list(APPEND report_final_values ${CMAKE_MATCH_1})
  endif()
endforeach()

# Reports wrong in a single detail, each of which check_report() must reject: a name, then the
# first text in the README's sample to replace, then what replaces it.
set(report_damages
    LostTrailingBlank "array \n" "array\n"
    TabBecameBlank "index\t" "index "
    UppercaseX "0x7ffd" "0X7ffd"
    UppercaseDigits "0x7ffd" "0x7FFD"
    PaddedAddress "0x7ffd" "0x07ffd"
    MissingAddress " 0x7ffd92b95000\n" " \n"
    MissingFinalNewline "95010\t\t1 integer \n" "95010\t\t1 integer "
    ExtraLine "95010\t\t1 integer \n" "95010\t\t1 integer \n\n"
    CarriageReturn "value 2\n" "value 2\r\n"
    WrongValue "value 2" "value 1"
    RowZeroElsewhere "\t\t0x7ffd92b95000\n" "\t\t0x7ffd92b95010\n"
    ElementsEightBytesApart "0x7ffd92b95008" "0x7ffd92b9500c"
    DigitsGrouped "0x7ffd92b95000\n" "0x7ff,d92,b95,000\n")

if(ADDRESS_DIGITS)
  string(REPEAT "[0-9A-F]" ${ADDRESS_DIGITS} address_regex)
  set(address_regex "^(${address_regex})")
else()
  set(address_regex "^0x([1-9a-f][0-9a-f]*)")
endif()

# Tabs and line ends made visible, so that a failure shows what really differs.
function(visible text result)
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${result} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Sets `problem` to what is wrong with `text` as a report, or to "" if nothing is: every byte
# but the addresses is fixed, line 1 and table row 0 both show buffer[0], and each later row
# lies 4 bytes (one int) above the row before it. Sets `addresses` to the addresses of buffer[0]
# to buffer[4], as numbers.
function(check_report text problem addresses)
  set(found)
  set(number 0)
  foreach(pattern IN LISTS report_pattern)
    math(EXPR number "${number} + 1")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(${problem} "line ${number} is missing or does not end with a newline" PARENT_SCOPE)
      return()
    endif()
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${text}" ${next} -1 text)

    visible("${line}" shown_line)
    visible("${pattern}" shown_pattern)
    set(mismatch "line ${number} is ${shown_line}, expected ${shown_pattern} ('@' an address)")
    set(rest "${line}")
    string(REPLACE "@" ";" pieces "${pattern}")
    list(LENGTH pieces piece_count)
    set(index 0)
    foreach(fixed IN LISTS pieces)
      string(LENGTH "${fixed}" length)
      string(SUBSTRING "${rest}" 0 ${length} start)
      if(NOT start STREQUAL fixed)
        set(${problem} "${mismatch}" PARENT_SCOPE)
        return()
      endif()
      string(SUBSTRING "${rest}" ${length} -1 rest)
      math(EXPR index "${index} + 1")
      if(index LESS piece_count)
        if(NOT rest MATCHES "${address_regex}")
          set(${problem} "${mismatch}" PARENT_SCOPE)
          return()
        endif()
        math(EXPR address "0x${CMAKE_MATCH_1}")
        list(APPEND found ${address})
        string(LENGTH "${CMAKE_MATCH_0}" length)
        string(SUBSTRING "${rest}" ${length} -1 rest)
      endif()
    endforeach()
    if(NOT rest STREQUAL "")
      set(${problem} "${mismatch}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(NOT text STREQUAL "")
    visible("${text}" shown)
    set(${problem} "the report goes on past line ${report_lines}: ${shown}" PARENT_SCOPE)
    return()
  endif()

  # The first address comes from line 1, the others from table rows 0 to 4.
  list(POP_FRONT found line_one)
  list(GET found 0 row_zero)
  if(NOT line_one EQUAL row_zero)
    set(${problem} "line 1 and table row 0 show different addresses for buffer[0]" PARENT_SCOPE)
    return()
  endif()
  foreach(row RANGE 1 4)
    math(EXPR previous_row "${row} - 1")
    list(GET found ${previous_row} previous)
    list(GET found ${row} current)
    math(EXPR distance "${current} - ${previous}")
    if(NOT distance EQUAL 4)
      set(${problem} "table row ${row} lies ${distance} bytes above the row before it, not 4"
          PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${problem} "" PARENT_SCOPE)
  set(${addresses} "${found}" PARENT_SCOPE)
endfunction()

# Makes a new folder under the system's temporary folder and sets `result` to its path, so that a
# check can leave nothing behind where it runs: the caller removes it.
function(make_temporary_folder result)
  set(temporary "$ENV{TMPDIR}")
  if(temporary STREQUAL "")
    set(temporary "$ENV{TEMP}")
  endif()
  if(temporary STREQUAL "")
    set(temporary /tmp)
  endif()
  string(RANDOM LENGTH 12 unique)
  set(folder "${temporary}/pointer-demo-check-${unique}")
  file(MAKE_DIRECTORY "${folder}")
  set(${result} "${folder}" PARENT_SCOPE)
endfunction()

# Sets `problem` unless every line of `file` ends as the platform ends it: CR LF with
# LINE_END=CRLF, otherwise LF alone. Read as bytes, because file(READ) drops the CR of CR LF.
function(check_line_ends file problem)
  file(READ "${file}" hex HEX)
  # One byte to a word, so that each match below falls on whole bytes.
  string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
  string(REGEX MATCHALL "0a " line_feeds "${bytes}")
  string(REGEX MATCHALL "0d " carriage_returns "${bytes}")
  string(REGEX MATCHALL "0d 0a " pairs "${bytes}")
  list(LENGTH line_feeds line_feed_count)
  list(LENGTH carriage_returns carriage_return_count)
  list(LENGTH pairs pair_count)
  if(LINE_END STREQUAL "CRLF")
    if(NOT (pair_count EQUAL line_feed_count AND pair_count EQUAL carriage_return_count))
      set(${problem} "not every line ends with CR LF" PARENT_SCOPE)
      return()
    endif()
  elseif(carriage_return_count GREATER 0)
    set(${problem} "the report holds a carriage return" PARENT_SCOPE)
    return()
  endif()
  set(${problem} "" PARENT_SCOPE)
endfunction()

# Sets `problem` to what is wrong with the report in `file`, line ends included, as above, and the
# variable named by a third argument, if given, to the addresses of buffer[0] to buffer[4].
function(check_report_file file problem)
  check_line_ends("${file}" line_end_problem)
  if(NOT line_end_problem STREQUAL "")
    set(${problem} "${line_end_problem}" PARENT_SCOPE)
    return()
  endif()
  # file(READ) turns CR LF into LF on Windows only; the line ends are already checked.
  file(READ "${file}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  check_report("${text}" report_problem found)
  set(${problem} "${report_problem}" PARENT_SCOPE)
  if(ARGC GREATER 2)
    set(${ARGV2} "${found}" PARENT_SCOPE)
  endif()
endfunction()

# The sample report: the first ```text block after the heading "## A sample report".
function(read_sample file result)
  file(READ "${file}" markdown)
  string(FIND "${markdown}" "## A sample report" heading)
  if(heading EQUAL -1)
    message(FATAL_ERROR "${file} has no heading \"## A sample report\"")
  endif()
  string(SUBSTRING "${markdown}" ${heading} -1 markdown)
  string(FIND "${markdown}" "```text\n" opening)
  if(opening EQUAL -1)
    message(FATAL_ERROR "${file} has no ```text block after \"## A sample report\"")
  endif()
  math(EXPR start "${opening} + 8")
  string(SUBSTRING "${markdown}" ${start} -1 markdown)
  string(FIND "${markdown}" "```" closing)
  string(SUBSTRING "${markdown}" 0 ${closing} sample)
  set(${result} "${sample}" PARENT_SCOPE)
endfunction()

# Fails unless every damaged copy of `sample` in `report_damages` is rejected.
function(expect_damage_rejected sample)
  set(damages ${report_damages})
  while(damages)
    list(POP_FRONT damages name from to)
    string(FIND "${sample}" "${from}" position)
    if(position EQUAL -1)
      message(FATAL_ERROR "${name}: the sample has no \"${from}\"")
    endif()
    string(LENGTH "${from}" length)
    string(SUBSTRING "${sample}" 0 ${position} before)
    math(EXPR after_start "${position} + ${length}")
    string(SUBSTRING "${sample}" ${after_start} -1 after)
    check_report("${before}${to}${after}" problem found)
    if(problem STREQUAL "")
      message(FATAL_ERROR "${name}: a damaged report was accepted")
    endif()
    message(STATUS "${name}: rejected: ${problem}")
  endwhile()
endfunction()
