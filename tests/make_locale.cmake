# Makes the locale that groups digits ("1,234") for the cases that must not follow the user's
# locale, once, at build time, where no test's time limit can cut it short: en_US.UTF-8 in FOLDER,
# from the C library's locale sources. Where the sources or localedef are missing, FOLDER/why says
# so and the cases report that as their reason to skip; where they are present, failing to make
# it fails the build.
#
#   cmake -DLOCALEDEF=path-or-empty -DFOLDER=dir -P make_locale.cmake
cmake_minimum_required(VERSION 3.18...3.31)
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
set(sources /usr/share/i18n/locales/en_US)
if(NOT LOCALEDEF)
  file(WRITE "${FOLDER}/why" "no localedef to make a locale that groups digits")
  return()
endif()
if(NOT EXISTS "${sources}")
  file(WRITE "${FOLDER}/why"
       "no locale sources (${sources}) to make a locale that groups digits; on Debian, install the package locales")
  return()
endif()
execute_process(COMMAND "${LOCALEDEF}" -i en_US -f UTF-8 "${FOLDER}/en_US.UTF-8"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "localedef could not make en_US.UTF-8 from ${sources} (${status}):\n${output}")
endif()
