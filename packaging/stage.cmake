# Run by cpack after it has installed the project into its staging tree, before it packs it:
# shapes that tree into what each package holds. Made on a Debian machine, with gzip, find, touch
# and chmod at hand.
set(source_dir ${CPACK_POINTER_DEMO_SOURCE_DIR})
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "packaging: `${ARGN}` failed: ${status}")
  endif()
endfunction()

# Compressed as Debian does it: at the highest level, without the file's name and time.
function(gzip_file file)
  run(gzip -9n "${file}")
endfunction()

# Text files for Windows, whose older editors want CR LF.
function(copy_as_windows_text from to)
  file(READ "${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()

file(READ "${source_dir}/LICENSE" licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "packaging: LICENSE has no copyright line")
endif()
set(copyright_holders "${CMAKE_MATCH_1}")

if(CPACK_GENERATOR STREQUAL "DEB")
  # Checked here too, for a cpack run on a build that was not configured for the package: a
  # package without its Depends must never be made.
  find_program(shlibdeps dpkg-shlibdeps)
  if(NOT shlibdeps)
    message(FATAL_ERROR "packaging: no dpkg-shlibdeps to find the package's dependencies: sudo apt-get install dpkg-dev file")
  endif()
  # The compilers' version strings, which strip keeps and lintian calls an unneeded section.
  run("${CPACK_POINTER_DEMO_OBJCOPY}" --remove-section=.comment "${root}/bin/pointer-demo")
  set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
  file(MAKE_DIRECTORY "${doc}")
  gzip_file("${root}/share/man/man1/pointer-demo.1")
  file(COPY "${source_dir}/README.md" DESTINATION "${doc}")

  # The licence in Debian's machine-readable form, from LICENSE itself: its text after the
  # copyright line, each line indented and each blank line a lone dot.
  string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]+\n\n" "" licence_text "${licence}")
  string(STRIP "${licence_text}" licence_text)
  string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
  string(REPLACE "\n" "\n " licence_text "${licence_text}")
  file(WRITE "${doc}/copyright"
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: ${CPACK_PACKAGE_NAME}\n\n"
       "Files: *\n"
       "Copyright: ${copyright_holders}\n"
       "License: Expat\n ${licence_text}\n")

  # A native package's changelog: one entry, for this version, dated by SOURCE_DATE_EPOCH.
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE "${doc}/changelog"
       "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${CPACK_PACKAGE_VERSION}.\n\n"
       " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
  gzip_file("${doc}/changelog")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  # What a Windows learner opens: the program, the source to read beside its report, a short
  # README for running it there and the licence, side by side. A manual page is of no use there.
  file(RENAME "${root}/bin/pointer-demo.exe" "${root}/pointer-demo.exe")
  file(REMOVE_RECURSE "${root}/bin" "${root}/share")
  copy_as_windows_text("${source_dir}/packaging/windows-readme.txt" "${root}/README.txt")
  copy_as_windows_text("${source_dir}/src/main.cpp" "${root}/main.cpp")
  copy_as_windows_text("${source_dir}/LICENSE" "${root}/LICENSE.txt")
endif()

# The same modes and times whoever builds it, under whatever umask, whenever.
run(chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  run(find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +)
endif()
