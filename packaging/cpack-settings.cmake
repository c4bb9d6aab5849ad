# Read by cpack for each generator it runs.

# Every time stamp in a package (archive members, and what stage.cmake writes) comes from
# SOURCE_DATE_EPOCH: the caller's, or else the time of the last commit.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C "${CPACK_POINTER_DEMO_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE commit_time
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status
    ERROR_QUIET)
  if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  else()
    message(WARNING "no SOURCE_DATE_EPOCH and no git history: the package's time stamps will be today's")
  endif()
endif()

# A zip member's time is DOS local time, so the archive is made in one time zone whoever builds
# it: UTC.
set(ENV{TZ} UTC)
