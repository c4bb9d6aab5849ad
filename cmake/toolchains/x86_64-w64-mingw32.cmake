# Debian's MinGW-w64 cross compiler (POSIX threads); the programs it builds run here under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(cross_triple x86_64-w64-mingw32)
set(cross_package g++-mingw-w64-x86-64-posix)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# Wine runs the tests; building the program, or its zip, needs no Wine. Debian keeps wine64 out
# of PATH unless the "wine" package is installed too.
find_program(POINTER_DEMO_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(POINTER_DEMO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${POINTER_DEMO_WINE}")
endif()
