# Run by cpack after it has made the packages. CPack gives the members of a .deb's ar archive the
# modes of its own temporary files, which follow the umask of whoever runs it: set each to 0644,
# as dpkg-deb does, in place. Each member has a 60-byte header: its mode is the 8 bytes at 40,
# its size the 10 at 48; its data follows, padded to an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(mode_file "${package}.mode")
  file(WRITE "${mode_file}" "100644  ")
  file(SIZE "${package}" package_size)
  set(header 8) # after the archive's own "!<arch>\n"
  while(header LESS package_size)
    file(READ "${package}" fields OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${fields}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    math(EXPR mode "${header} + 40")
    execute_process(COMMAND dd "if=${mode_file}" "of=${package}" bs=1 seek=${mode} conv=notrunc
                            status=none RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "packaging: could not set the mode of a member of ${package}")
    endif()
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE "${mode_file}")
endforeach()
