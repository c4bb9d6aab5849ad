# Included by CMakeLists.txt for the target pointer-demo. Sets POINTER_DEMO_CAN_LINK_STATICALLY
# and POINTER_DEMO_LINKS_STATICALLY for the tests.

# Hardening and size options, each only where this compiler and linker take it, so that the
# same build works with GCC, Clang, Apple Clang, MSVC and MinGW-w64.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

# Each option is missing somewhere as a matter of course (Apple's linker, MinGW-w64's, MSVC): a
# learner's configure should not print "Failed" for them. The results are in the cache.
set(CMAKE_REQUIRED_QUIET ON)

# The guard is checked on a function that gets one, and linked: MinGW-w64 needs the option at
# link time too, to bring in its run-time support.
include(CMakeCheckCompilerFlagCommonPatterns)
check_compiler_flag_common_patterns(rejected_option_patterns)
set(CMAKE_REQUIRED_FLAGS -fstack-protector-strong)
set(CMAKE_REQUIRED_LINK_OPTIONS -fstack-protector-strong)
check_cxx_source_compiles(
  "#include <cstring>
   int main(int argc, char** argv) { char copy[16]; std::strcpy(copy, argv[argc - 1]); return copy[0]; }"
  POINTER_DEMO_HAS_STACK_PROTECTOR ${rejected_option_patterns})
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(POINTER_DEMO_HAS_STACK_PROTECTOR)
  target_compile_options(pointer-demo PRIVATE -fstack-protector-strong)
  target_link_options(pointer-demo PRIVATE -fstack-protector-strong)
endif()

# Fortification needs the optimiser (without it glibc only warns), and a C library that has
# the checked functions: the probe calls one that cannot be resolved at compile time.
set(CMAKE_REQUIRED_FLAGS -O2)
set(CMAKE_REQUIRED_DEFINITIONS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
check_cxx_source_compiles(
  "#include <cstring>
   int main(int argc, char** argv) { char copy[16]; std::memcpy(copy, argv[0], static_cast<unsigned>(argc)); return copy[0]; }"
  POINTER_DEMO_HAS_FORTIFY_SOURCE ${rejected_option_patterns})
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_DEFINITIONS)
if(POINTER_DEMO_HAS_FORTIFY_SOURCE)
  target_compile_options(
    pointer-demo PRIVATE $<$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
endif()

# Lets the linker drop every function and object the program does not reach.
check_cxx_compiler_flag(-ffunction-sections POINTER_DEMO_HAS_FUNCTION_SECTIONS)
check_cxx_compiler_flag(-fdata-sections POINTER_DEMO_HAS_DATA_SECTIONS)
if(POINTER_DEMO_HAS_FUNCTION_SECTIONS AND POINTER_DEMO_HAS_DATA_SECTIONS)
  target_compile_options(pointer-demo PRIVATE -ffunction-sections -fdata-sections)
endif()
check_linker_flag(CXX LINKER:--gc-sections POINTER_DEMO_HAS_GC_SECTIONS)
if(POINTER_DEMO_HAS_GC_SECTIONS)
  target_link_options(pointer-demo PRIVATE LINKER:--gc-sections)
else()
  # The same for Apple's linker.
  check_linker_flag(CXX LINKER:-dead_strip POINTER_DEMO_HAS_DEAD_STRIP)
  if(POINTER_DEMO_HAS_DEAD_STRIP)
    target_link_options(pointer-demo PRIVATE LINKER:-dead_strip)
  endif()
endif()

# A Windows executable carries its link time unless told not to; the same source must give the
# same bytes whenever it is built.
check_linker_flag(CXX LINKER:--no-insert-timestamp POINTER_DEMO_HAS_NO_INSERT_TIMESTAMP)
if(POINTER_DEMO_HAS_NO_INSERT_TIMESTAMP)
  target_link_options(pointer-demo PRIVATE LINKER:--no-insert-timestamp)
endif()

check_linker_flag(CXX LINKER:-z,relro,-z,now POINTER_DEMO_HAS_RELRO)
if(POINTER_DEMO_HAS_RELRO)
  target_link_options(pointer-demo PRIVATE LINKER:-z,relro,-z,now)
endif()

# The program needs nothing from its host but process start-up and standard output, and most of
# a dynamically linked run goes into loading and resolving the C++ runtime. Non-PIE, because a
# static PIE spends about 40% more instructions relocating itself at start-up.
# Checked even where the program links dynamically: a cross-compiled test runner needs it too.
check_linker_flag(CXX -static POINTER_DEMO_CAN_LINK_STATICALLY)
set(POINTER_DEMO_LINKS_STATICALLY OFF)
if(POINTER_DEMO_STATIC AND POINTER_DEMO_CAN_LINK_STATICALLY)
  target_link_options(pointer-demo PRIVATE -static)
  set(POINTER_DEMO_LINKS_STATICALLY ON)
elseif(POINTER_DEMO_STATIC)
  message(STATUS "pointer-demo: this toolchain cannot link a static C++ program; linking dynamically")
endif()
unset(CMAKE_REQUIRED_QUIET)
