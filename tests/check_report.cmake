# Checks pointer-demo's report with nothing but CMake, so that it runs wherever the program is
# built, Windows included. Run as a script:
#
#   cmake -DPROGRAM=path [-DEMULATOR=command] [-DLINE_END=CRLF] [-DADDRESS_DIGITS=16]
#         -P check_report.cmake
#       runs the program and checks its report and its exit status;
#   cmake -DREPORT=file [-DLINE_END=CRLF] [-DADDRESS_DIGITS=16] -P check_report.cmake
#       checks a report that a test has already captured;
#   cmake -DSAMPLE=README.md [-DSELF_TEST=ON] -P check_report.cmake
#       checks the sample report in a Markdown file by the same rules, and with SELF_TEST that
#       the rules reject the sample damaged in any single detail.
#
# LINE_END=CRLF expects the line ends of Windows. The rules themselves are in report.cmake.
cmake_minimum_required(VERSION 3.18...3.31)
include(${CMAKE_CURRENT_LIST_DIR}/report.cmake)

if(DEFINED SAMPLE)
  read_sample("${SAMPLE}" sample)
  check_report("${sample}" problem addresses)
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR "the sample report in ${SAMPLE} is wrong: ${problem}")
  endif()
  if(SELF_TEST)
    expect_damage_rejected("${sample}")
  endif()
elseif(DEFINED REPORT)
  check_report_file("${REPORT}" problem)
  if(NOT problem STREQUAL "")
    file(READ "${REPORT}" output)
    message(FATAL_ERROR "${problem}\nThe whole report:\n${output}")
  endif()
elseif(DEFINED PROGRAM)
  # The output goes through a file, because OUTPUT_VARIABLE would turn CR LF into LF unseen: a
  # file of its own in a folder of its own, removed before the verdict, so nothing is left behind.
  make_temporary_folder(work)
  execute_process(
    COMMAND ${EMULATOR} "${PROGRAM}"
    RESULT_VARIABLE status
    OUTPUT_FILE "${work}/report.txt"
    TIMEOUT 60)
  check_report_file("${work}/report.txt" problem)
  file(READ "${work}/report.txt" output)
  file(REMOVE_RECURSE "${work}")
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR "${problem}\nThe whole output:\n${output}")
  endif()
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "the program ended with ${status}, not 0")
  endif()
else()
  message(FATAL_ERROR "usage: cmake -DPROGRAM=path | -DREPORT=file | -DSAMPLE=file [-DSELF_TEST=ON] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
