# Shared by the toolchain files beside it: Debian installs each cross target's headers and
# libraries under /usr/TRIPLE, and the build must find that target's files only.
find_program(POINTER_DEMO_CROSS_COMPILER ${CMAKE_CXX_COMPILER})
if(NOT POINTER_DEMO_CROSS_COMPILER)
  message(FATAL_ERROR "no ${CMAKE_CXX_COMPILER}: install the Debian package ${cross_package}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # -L finds the target's C library for dynamically linked programs such as the test runner.
  find_program(POINTER_DEMO_QEMU NAMES ${cross_qemu}-static ${cross_qemu})
  if(NOT POINTER_DEMO_QEMU)
    message(FATAL_ERROR "no ${cross_qemu} to run the tests: install the Debian package qemu-user-static")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR "${POINTER_DEMO_QEMU};-L;/usr/${cross_triple}")
endif()
