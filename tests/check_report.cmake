# Checks pointer-demo's report with nothing but CMake, so that it runs wherever the program is
# built, Windows included. Run as a script:
#
#   cmake -DPROGRAM=path [-DEMULATOR=command] [-DLINE_END=CRLF] [-DADDRESS_DIGITS=16]
#         -P check_report.cmake
#       runs the program and checks its report and its exit status;
#   cmake -DSAMPLE=README.md -P check_report.cmake
#       checks the sample report in a Markdown file by the same rules;
#   cmake -DSAMPLE=README.md -DSELF_TEST=ON -P check_report.cmake
#       checks that the rules reject the sample damaged in any single detail.
#
# LINE_END=CRLF expects the line ends of Windows. ADDRESS_DIGITS=N expects addresses as MSVC's
# library writes them: N uppercase hexadecimal digits and no 0x; by default they are written as
# 0x and lowercase digits without leading zeros.
cmake_minimum_required(VERSION 3.25)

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
# lies 4 bytes (one int) above the row before it.
function(check_report text problem)
  set(addresses)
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
        list(APPEND addresses ${address})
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
  list(GET addresses 0 line_one)
  list(GET addresses 1 row_zero)
  if(NOT line_one EQUAL row_zero)
    set(${problem} "line 1 and table row 0 show different addresses for buffer[0]" PARENT_SCOPE)
    return()
  endif()
  foreach(row RANGE 1 4)
    list(GET addresses ${row} previous)
    math(EXPR current_index "${row} + 1")
    list(GET addresses ${current_index} current)
    math(EXPR distance "${current} - ${previous}")
    if(NOT distance EQUAL 4)
      set(${problem} "table row ${row} lies ${distance} bytes above the row before it, not 4"
          PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${problem} "" PARENT_SCOPE)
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

# Fails unless the sample with its first `from` replaced by `to` is rejected.
function(expect_rejected sample name from to)
  string(FIND "${sample}" "${from}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "${name}: the sample has no \"${from}\"")
  endif()
  string(LENGTH "${from}" length)
  string(SUBSTRING "${sample}" 0 ${position} before)
  math(EXPR after_start "${position} + ${length}")
  string(SUBSTRING "${sample}" ${after_start} -1 after)
  check_report("${before}${to}${after}" problem)
  if(problem STREQUAL "")
    message(FATAL_ERROR "${name}: a damaged report was accepted")
  endif()
  message(STATUS "${name}: rejected: ${problem}")
endfunction()

if(DEFINED SAMPLE)
  read_sample("${SAMPLE}" sample)
  check_report("${sample}" problem)
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR "the sample report in ${SAMPLE} is wrong: ${problem}")
  endif()
  if(SELF_TEST)
    expect_rejected("${sample}" LostTrailingBlank "array \n" "array\n")
    expect_rejected("${sample}" TabBecameBlank "index\t" "index ")
    expect_rejected("${sample}" UppercaseX "0x7ffd" "0X7ffd")
    expect_rejected("${sample}" UppercaseDigits "0x7ffd" "0x7FFD")
    expect_rejected("${sample}" PaddedAddress "0x7ffd" "0x07ffd")
    expect_rejected("${sample}" MissingAddress " 0x7ffd92b95000\n" " \n")
    expect_rejected("${sample}" MissingFinalNewline "95010\t\t1 integer \n" "95010\t\t1 integer ")
    expect_rejected("${sample}" ExtraLine "95010\t\t1 integer \n" "95010\t\t1 integer \n\n")
    expect_rejected("${sample}" CarriageReturn "value 2\n" "value 2\r\n")
    expect_rejected("${sample}" WrongValue "value 2" "value 1")
    expect_rejected("${sample}" RowZeroElsewhere "\t\t0x7ffd92b95000\n" "\t\t0x7ffd92b95010\n")
    expect_rejected("${sample}" ElementsEightBytesApart "0x7ffd92b95008" "0x7ffd92b9500c")
  endif()
elseif(DEFINED PROGRAM)
  # Through a file, because OUTPUT_VARIABLE would turn CR LF into LF unseen.
  set(output_file "${CMAKE_CURRENT_BINARY_DIR}/pointer-demo-report.txt")
  execute_process(
    COMMAND ${EMULATOR} "${PROGRAM}"
    RESULT_VARIABLE status
    OUTPUT_FILE "${output_file}"
    TIMEOUT 60)
  file(READ "${output_file}" output)
  check_line_ends("${output_file}" problem)
  if(problem STREQUAL "")
    check_report("${output}" problem)
  endif()
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR "${problem}\nThe whole output:\n${output}")
  endif()
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "the program ended with ${status}, not 0")
  endif()
else()
  message(FATAL_ERROR "usage: cmake -DPROGRAM=path | -DSAMPLE=file [-DSELF_TEST=ON] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
